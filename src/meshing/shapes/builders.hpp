// The shape builders by family. Each takes one block's input record, appends its faces through
// the sink and, when the block holds water, says where the water must leave room. The dispatcher
// (meshing/shapes/dispatcher.hpp) routes each render kind to one of them.
#pragma once

#include "meshing/shapes/shape_input.hpp"

namespace tessaria::shapes {

using ShapeBuilder = void (*)(const ShapeInput& in, MeshSink& sink, WaterRoom& water);

// Plants and sheets (plant_shapes.cpp).
void buildCrossedPlant(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildCobweb(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildCactusFlower(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildFire(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildVine(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildMultiface(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildFrogspawn(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildSeaPickle(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildPropagule(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildLeafLitter(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildWildflowers(const ShapeInput& in, MeshSink& sink, WaterRoom& water);

// Fluids (fluid_shapes.cpp).
void buildFluid(const ShapeInput& in, MeshSink& sink, WaterRoom& water);

// Small blocks (small_shapes.cpp).
void buildCopperGrate(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildLadder(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildScaffolding(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildEndRod(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildEgg(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildWire(const ShapeInput& in, MeshSink& sink, WaterRoom& water);
void buildGrindstone(const ShapeInput& in, MeshSink& sink, WaterRoom& water);

// The lectern (lectern_shape.cpp).
void buildLectern(const ShapeInput& in, MeshSink& sink, WaterRoom& water);

// The decorated pot with its sherds (decorated_pot_shape.cpp).
void buildDecoratedPot(const ShapeInput& in, MeshSink& sink, WaterRoom& water);

}  // namespace tessaria::shapes
