# One marketplace listing page against the local stand-in, over HTTPS through the client core.
tessaria_add_bench(marketplace_stand_in SOURCES marketplace_stand_in_bench.cpp
  DEPS tessaria_account_server_core tessaria_marketplace_client)
