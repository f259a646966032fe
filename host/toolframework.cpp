/*
 * Records what the client asks of the engine's tools so that a test can look at it afterwards.
 * Posted messages are copied into trees the recorder owns, while viewport, camera and listener
 * calls are logged with the values that came in. Where a test has set an override, it is written
 * back over the caller's arguments after logging. Events are both counted by index and logged in
 * order, and Forget empties all these records.
 */
#include "host/toolframework.h"

#include <cstdio>

#include "engine/globals.h"
#include "lattice/keyvalues.h"

namespace host {

namespace {

// The tree dies when the post returns, so it is copied while the post runs.
// Only typed reads of the node's own type: a read in another type would
// rewrite the client's node.
void CopyNode(KeyValues* node, ToolMessageNode& copy, int32_t depth) {
    const char* name = node->GetName();
    copy.name = name ? name : "";
    char text[64] = {};
    // A null key asks about the node itself rather than a child, here and in the reads below.
    switch (node->GetValueType(nullptr)) {
        case KeyValues::TYPE_STRING: {
            const char* value = node->GetString(nullptr, "");
            copy.value = value ? value : "";
            break;
        }
        case KeyValues::TYPE_INT:
            std::snprintf(text, sizeof text, "%d", node->GetInt(nullptr, 0));
            copy.value = text;
            break;
        case KeyValues::TYPE_FLOAT:
            // This keeps six significant digits, so 1234567 becomes "1.23457e+06"; compare such
            // values as text with care.
            std::snprintf(text, sizeof text, "%g", static_cast<double>(node->GetFloat(nullptr, 0.0f)));
            copy.value = text;
            break;
        case KeyValues::TYPE_UINT64:
            std::snprintf(text, sizeof text, "%llu",
                          static_cast<unsigned long long>(node->GetUint64(nullptr, 0)));
            copy.value = text;
            break;
        case KeyValues::TYPE_PTR:
            copy.isPointer = true;
            // The address is kept as a number for comparison, and value stays empty.
            copy.pointer = reinterpret_cast<uintptr_t>(node->GetPtr(nullptr, nullptr));
            break;
        case KeyValues::TYPE_COLOR: {
            const Color c = node->GetColor(nullptr);
            std::snprintf(text, sizeof text, "%d %d %d %d", c.r(), c.g(), c.b(), c.a());
            copy.value = text;
            break;
        }
        // Other types, such as a node that only holds children, leave value empty; the children
        // are still copied below.
        default:
            break;
    }
    // Messages are shallow; a runaway tree is cut rather than followed.
    if (depth >= 32) return;
    for (KeyValues* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
        // The reference to the new element stays good during the recursion, because deeper calls
        // grow only that element's own list.
        copy.children.emplace_back();
        CopyNode(child, copy.children.back(), depth + 1);
    }
}

}  // namespace

const ToolMessageNode* ToolMessageNode::Find(const std::string& key) const {
    // Only direct children are searched, by exact name, and the first of several duplicates wins.
    for (const ToolMessageNode& child : children) {
        if (child.name == key) return &child;
    }
    return nullptr;
}

std::string ToolMessageNode::Get(const std::string& key) const {
    const ToolMessageNode* child = Find(key);
    // A missing child and a child without a text value, such as a pointer, both give an empty
    // string; use Find to tell them apart.
    return child ? child->value : std::string();
}

void FakeClientEngineTools::PostToolMessage(int32_t toolHandle, KeyValues* message) {
    Post post;
    // Without globals the frame is recorded as -1.
    post.frame = m_globals ? m_globals->framecount : -1;
    post.toolHandle = toolHandle;
    // This tells a null message from one whose tree is empty, as both leave the post without text
    // or children.
    post.hadMessage = message != nullptr;
    if (message) CopyNode(message, post.tree, 0);
    m_posts.push_back(std::move(post));
}

void FakeClientEngineTools::AdjustEngineViewport(int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
    // Logging comes before the override, so the record shows the client's own numbers and not the
    // replacement.
    m_viewports.push_back(ViewportCall{x, y, width, height});
    if (!m_overridesViewport) return;
    x = m_viewportOverride.x;
    y = m_viewportOverride.y;
    width = m_viewportOverride.width;
    height = m_viewportOverride.height;
}

bool FakeClientEngineTools::SetupEngineView(Vector& origin, QAngle& angles, float& fov) {
    m_cameras.push_back(CameraCall{origin, angles, fov});
    // On false the caller's view is left untouched.
    if (!m_overridesCamera) return false;
    origin = m_cameraOverride.origin;
    angles = m_cameraOverride.angles;
    fov = m_cameraOverride.fov;
    return true;
}

bool FakeClientEngineTools::SetupAudioState(Vector& origin, QAngle& angles) {
    // A listener has no field of view, so the shared record type gets 0 there.
    m_listeners.push_back(CameraCall{origin, angles, 0.0f});
    if (!m_overridesListener) return false;
    origin = m_listenerOverride.origin;
    angles = m_listenerOverride.angles;
    return true;
}

int32_t FakeClientEngineTools::PostsInFrame(int32_t frame) const {
    int32_t count = 0;
    for (const Post& post : m_posts) {
        count += post.frame == frame ? 1 : 0;
    }
    return count;
}

void FakeClientEngineTools::Forget() {
    m_posts.clear();
    // The counters are zeroed in place, and overrides are not touched, so they stay in force after
    // a Forget.
    for (int32_t& count : m_events) count = 0;
    m_eventLog.clear();
    m_viewports.clear();
    m_cameras.clear();
    m_listeners.clear();
}

void FakeClientEngineTools::Event(int32_t index) {
    // The index must lie within m_events. The log holds it plus one, so index 0 is logged as 1.
    ++m_events[index];
    m_eventLog.push_back(index + 1);
}

bool FakeClientEngineTools::HoldsNothing() const {
    // Checks the same records that Forget empties, so it answers true right after one; a set
    // override does not count as something held.
    for (int32_t count : m_events)
        if (count != 0) return false;
    return m_posts.empty() && m_eventLog.empty() && m_viewports.empty() && m_cameras.empty() &&
           m_listeners.empty();
}

}  // namespace host
