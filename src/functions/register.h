// Registration of every family of built-in functions, in the fixed order that gives the
// built-in function ids of the run.
#pragma once

namespace tb {

// A forward declaration is enough because every function here takes the registry by reference;
// register.cpp includes script/registry.h for the full type.
class FunctionRegistry;

// Calls every family below once on the given registry, in the order set in register.cpp rather
// than the order declared here. For example, RegisterDebugFunctions is declared first but runs
// sixth, after the system functions.
void RegisterAllFunctions(FunctionRegistry& registry);

// One per family, each in its own file.
void RegisterDebugFunctions(FunctionRegistry& registry);
// External functions run seventh, after the debug family and before the date functions.
void RegisterExternalFunctions(FunctionRegistry& registry);
void RegisterIncludedFileFunctions(FunctionRegistry& registry);
void RegisterMathFunctions(FunctionRegistry& registry);
void RegisterStringFunctions(FunctionRegistry& registry);
void RegisterDynamicCodeFunctions(FunctionRegistry& registry);
void RegisterSystemFunctions(FunctionRegistry& registry);
void RegisterDateFunctions(FunctionRegistry& registry);
void RegisterParticleFunctions(FunctionRegistry& registry);
void RegisterDsContainerFunctions(FunctionRegistry& registry);
void RegisterDsGridFunctions(FunctionRegistry& registry);
void RegisterPlanningFunctions(FunctionRegistry& registry);
void RegisterSpriteResourceFunctions(FunctionRegistry& registry);
void RegisterBackgroundResourceFunctions(FunctionRegistry& registry);
void RegisterFontResourceFunctions(FunctionRegistry& registry);
void RegisterScriptResourceFunctions(FunctionRegistry& registry);
void RegisterPathResourceFunctions(FunctionRegistry& registry);
void RegisterTimeLineResourceFunctions(FunctionRegistry& registry);
void RegisterObjectResourceFunctions(FunctionRegistry& registry);
void RegisterRoomResourceFunctions(FunctionRegistry& registry);
void RegisterEventFunctions(FunctionRegistry& registry);
void RegisterRoomChangeFunctions(FunctionRegistry& registry);
void RegisterSavedGameFunctions(FunctionRegistry& registry);
void RegisterDialogFunctions(FunctionRegistry& registry);
void RegisterInstanceFunctions(FunctionRegistry& registry);
void RegisterDrawShapeFunctions(FunctionRegistry& registry);
void RegisterDrawTextFunctions(FunctionRegistry& registry);
void RegisterDrawImageFunctions(FunctionRegistry& registry);
void RegisterDisplayWindowFunctions(FunctionRegistry& registry);
void RegisterTextureFunctions(FunctionRegistry& registry);
void RegisterTileFunctions(FunctionRegistry& registry);
void RegisterSurfaceFunctions(FunctionRegistry& registry);
void RegisterTransitionFunctions(FunctionRegistry& registry);
void RegisterD3dFunctions(FunctionRegistry& registry);
void RegisterCollisionFunctions(FunctionRegistry& registry);
void RegisterMotionFunctions(FunctionRegistry& registry);
// The action families register into the same registry as the function families. They run as one
// block, from motion actions through other actions, between RegisterMotionFunctions and
// RegisterInputFunctions.
void RegisterMotionActions(FunctionRegistry& registry);
void RegisterInstanceActions(FunctionRegistry& registry);
void RegisterGameActions(FunctionRegistry& registry);
void RegisterQuestionActions(FunctionRegistry& registry);
void RegisterScoreActions(FunctionRegistry& registry);
void RegisterResourceActions(FunctionRegistry& registry);
void RegisterSoundActions(FunctionRegistry& registry);
void RegisterParticleActions(FunctionRegistry& registry);
void RegisterDrawingActions(FunctionRegistry& registry);
void RegisterOtherActions(FunctionRegistry& registry);
void RegisterInputFunctions(FunctionRegistry& registry);
// Declared before the sound families but called last of all by RegisterAllFunctions.
void RegisterMultiplayerFunctions(FunctionRegistry& registry);
// The two sound families run far apart: sound resource functions come right after the particle
// functions, and plain sound functions come after the ini functions.
void RegisterSoundResourceFunctions(FunctionRegistry& registry);
void RegisterSoundFunctions(FunctionRegistry& registry);
void RegisterCdFunctions(FunctionRegistry& registry);
// File, program, registry and ini functions run in this same relative order, right after the input
// functions; the registry family is defined in registry.cpp.
void RegisterFileFunctions(FunctionRegistry& registry);
void RegisterProgramFunctions(FunctionRegistry& registry);
void RegisterRegistryFunctions(FunctionRegistry& registry);
void RegisterIniFunctions(FunctionRegistry& registry);

}  // namespace tb
