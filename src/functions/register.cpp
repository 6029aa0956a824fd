/*
 * Registers every built-in function and action family into one FunctionRegistry by calling each
 * family's register function once, in a fixed sequence. Calling RegisterAllFunctions twice on the
 * same registry would register every name a second time.
 */
#include "functions/register.h"

#include "script/registry.h"

namespace tb {

// The sequence comes from the order of these calls, not from the declaration order in register.h.
// Included files, math and strings come first, the resource families sit in the middle, the action
// families follow motion, and multiplayer comes last. Inserting or moving a call shifts the
// position of every family after it.
void RegisterAllFunctions(FunctionRegistry& r) {
    RegisterIncludedFileFunctions(r);
    RegisterMathFunctions(r);
    RegisterStringFunctions(r);
    RegisterDynamicCodeFunctions(r);
    RegisterSystemFunctions(r);
    RegisterDebugFunctions(r);
    RegisterExternalFunctions(r);
    RegisterDateFunctions(r);
    RegisterParticleFunctions(r);
    RegisterSoundResourceFunctions(r);
    RegisterDsContainerFunctions(r);
    RegisterDsGridFunctions(r);
    RegisterPlanningFunctions(r);
    RegisterSpriteResourceFunctions(r);
    RegisterBackgroundResourceFunctions(r);
    RegisterFontResourceFunctions(r);
    RegisterScriptResourceFunctions(r);
    RegisterPathResourceFunctions(r);
    RegisterTimeLineResourceFunctions(r);
    RegisterObjectResourceFunctions(r);
    RegisterRoomResourceFunctions(r);
    RegisterEventFunctions(r);
    RegisterRoomChangeFunctions(r);
    RegisterSavedGameFunctions(r);
    RegisterDialogFunctions(r);
    RegisterInstanceFunctions(r);
    RegisterDrawShapeFunctions(r);
    RegisterDrawTextFunctions(r);
    RegisterDrawImageFunctions(r);
    RegisterDisplayWindowFunctions(r);
    RegisterTextureFunctions(r);
    RegisterTileFunctions(r);
    RegisterSurfaceFunctions(r);
    RegisterTransitionFunctions(r);
    RegisterD3dFunctions(r);
    RegisterCollisionFunctions(r);
    RegisterMotionFunctions(r);
    RegisterMotionActions(r);
    RegisterInstanceActions(r);
    RegisterGameActions(r);
    RegisterQuestionActions(r);
    RegisterScoreActions(r);
    RegisterResourceActions(r);
    RegisterSoundActions(r);
    RegisterParticleActions(r);
    RegisterDrawingActions(r);
    RegisterOtherActions(r);
    RegisterInputFunctions(r);
    RegisterFileFunctions(r);
    RegisterProgramFunctions(r);
    RegisterRegistryFunctions(r);
    RegisterIniFunctions(r);
    RegisterSoundFunctions(r);
    RegisterCdFunctions(r);
    RegisterMultiplayerFunctions(r);
}

}  // namespace tb
