// The passes that run over a scene once it has been read.
#include "animation/choreoscene.h"

void CChoreoScene::ResolveRelativeTags() {}
void CChoreoScene::SyncGestures() {}
void CChoreoScene::GroupCaptions() {}
void CChoreoScene::BuildEventTypeMask() {}
