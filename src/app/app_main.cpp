// The process entry of the program.
#include "app/application.hpp"

int main(int argc, char** argv) { return Tessaria::runApplication(argc, argv); }
