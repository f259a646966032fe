// Reading a scene file into a CChoreoScene.
#include "animation/choreoscene.h"
#include "animation/scenetokens.h"

bool CChoreoScene::Parse(const char* fileName, ISceneTokenProcessor* tokenizer) {
    SetFileName(fileName);
    m_tokenizer = tokenizer;
    return true;
}

CChoreoScene* LoadSceneFromBuffer(const char* fileName, IChoreoEventCallback* callback,
                                  ISceneTokenProcessor* tokenizer, ScenePrintFunc printFunc) {
    CChoreoScene* scene = new CChoreoScene(callback);
    scene->Parse(fileName, tokenizer);
    scene->SetPrintFunc(printFunc);
    return scene;
}
