#include "host/toolframework.h"

#include "engine/globals.h"

namespace host {

void FakeClientEngineTools::PostToolMessage(int32_t toolHandle, KeyValues* message) {
    Post post;
    post.frame = m_globals ? m_globals->framecount : -1;
    post.toolHandle = toolHandle;
    post.hadMessage = message != nullptr;
    if (message && m_reader) {
        post.text = m_reader(message);
    }
    m_posts.push_back(std::move(post));
}

int32_t FakeClientEngineTools::PostsInFrame(int32_t frame) const {
    int32_t count = 0;
    for (const Post& post : m_posts) {
        count += post.frame == frame ? 1 : 0;
    }
    return count;
}

}  // namespace host
