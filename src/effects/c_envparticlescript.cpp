/*
 * Turns animation events into sprite particles that ride on the model's attachments.
 * HandleAnimEvent parses the event text and either adds a ScriptParticle or marks existing ones
 * with attachment -1. StepParticles later moves each particle to its attachment or takes the
 * marked ones out, and DrawParticles draws what is left. Nothing outside the step removes a
 * particle, so marking is all that events and sequence changes do. The effect binding links these
 * calls, and while it has no manager an event creates nothing.
 */
#include "effects/c_envparticlescript.h"

#include <cstddef>
#include <cstdio>

#include "effects/c_entityparticletrail.h"
#include "effects/simpleemitter.h"
#include "engine/materialsystem.h"
#include "entities/networkedfactory.h"
#include "frame/recvprops.h"
#include "frame/stringtablehooks.h"
#include "plinth/dbg.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define SCRIPT_FIELD(field) static_cast<int32_t>(offsetof(C_EnvParticleScript, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_EnvParticleScript)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseAnimating::g_RecvTable),
    NetProp_Float("m_flSequenceScale", SCRIPT_FIELD(m_flSequenceScale)),
END_NET_RECV_TABLE()
// clang-format on

#undef SCRIPT_FIELD
#pragma GCC diagnostic pop

namespace {

NetClassEntry g_EnvParticleScriptClass("CEnvParticleScript", &C_EnvParticleScript::CreateNetworked, nullptr,
                                       &DT_EnvParticleScript::g_RecvTable);

// Outside tools make the effect by its class name.
IParticleEffect* CreateEnvParticleScriptEffect() {
    // Returning converts to the IParticleEffect base, which is the second base, so the caller's
    // pointer need not equal the object's address.
    C_EnvParticleScript* script = new C_EnvParticleScript;
    return script;
}
CParticleEffectFactoryRegistration g_EnvParticleScriptFactory("C_EnvParticleScript", &CreateEnvParticleScriptEffect);

}  // namespace

IClientNetworkable* C_EnvParticleScript::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_EnvParticleScript>(entityIndex, serial);
}

NetClassEntry* C_EnvParticleScript::GetNetClassEntry() { return &g_EnvParticleScriptClass; }

C_EnvParticleScript::C_EnvParticleScript() = default;

// OnEffectRemoved clears m_bListed when the manager drops the effect first, so the removal here is
// not asked for twice.
C_EnvParticleScript::~C_EnvParticleScript() {
    if (m_bListed) ParticleMgr()->RemoveEffectBits(&m_ParticleEffect);
}

// The sequence must be saved before the new values are written; OnDataChanged compares against it.
void C_EnvParticleScript::BeforeDataUpdate(int32_t updateType) {
    C_BaseAnimating::BeforeDataUpdate(updateType);
    m_nOldSequence = GetSequence();
}

void C_EnvParticleScript::OnDataChanged(int32_t updateType) {
    C_BaseAnimating::OnDataChanged(updateType);
    if (updateType == DATA_UPDATE_CREATED) m_bListed = ParticleMgr()->AddEffect(&m_ParticleEffect, this);
    if (GetSequence() == m_nOldSequence) return;
    // A new sequence is a new script: its particles go at the next step.
    Particle* particles[kMaxTotalParticles];
    // The array has room for the whole particle budget, so no particle of this effect is left
    // unmarked.
    const int32_t count = m_ParticleEffect.GetParticles(kMaxTotalParticles, particles);
    for (int32_t i = 0; i < count; ++i) static_cast<ScriptParticle*>(particles[i])->m_nAttachment = -1;
}

void C_EnvParticleScript::HandleAnimEvent(const Vector& origin, const QAngle& angles, int32_t event,
                                          const char* options) {
    // A null option string becomes an empty one, which matches no word below, so the event does
    // nothing.
    const char* text = options ? options : "";
    char attachment[kOptionWordBytes];
    char sprite[kOptionWordBytes];
    switch (event) {
        case kEventCreateParticle:
            // The width 255 leaves one byte of kOptionWordBytes for the terminator; change both
            // together. Both words are needed: text with an attachment but no sprite gives 1 and
            // is dropped.
            if (std::sscanf(text, "%255s %255s", attachment, sprite) == 2) CreateScriptParticle(attachment, sprite);
            return;
        case kEventDestroyParticles:
            if (std::sscanf(text, "%255s", attachment) == 1) DestroyScriptParticles(attachment);
            return;
        default:
            C_BaseAnimating::HandleAnimEvent(origin, angles, event, options);
            return;
    }
}

// The offset from the entity's origin is scaled, not the position: origin x 10, attachment x 14
// and scale 2 give 10 + 4 * 2 = 18. Use the result only when this returns true.
bool C_EnvParticleScript::AttachmentPosition(int32_t attachment, Vector& out) {
    QAngle angles;
    if (!GetAttachmentPose(attachment, out, angles)) return false;
    if (m_flSequenceScale != 1.0f) {
        const Vector& origin = GetWorldPosition();
        out = origin + (out - origin) * m_flSequenceScale;
    }
    return true;
}

// The attachment, the name and the manager are checked before a particle is taken, so a failed
// call leaves no half-filled particle behind. Attachment numbers count from 1; anything lower
// means not found.
void C_EnvParticleScript::CreateScriptParticle(const char* attachmentName, const char* spriteName) {
    const int32_t attachment = FindAttachment(attachmentName);
    if (attachment < 1) return;
    // The model's text names a material: it must stay inside the game's
    // folders like any other name from outside.
    if (!StringTables_IsSafeResourceName(spriteName)) {
        Warning("C_EnvParticleScript: ignoring sprite \"%.64s\": not a relative game path\n", spriteName);
        return;
    }
    CParticleMgr* mgr = m_ParticleEffect.GetMgr();
    if (!mgr) return;
    CParticleSubTexture* material = mgr->FindParticleMaterial(spriteName);
    auto* p = static_cast<ScriptParticle*>(
        m_ParticleEffect.AddParticle(static_cast<int32_t>(sizeof(ScriptParticle)), material));
    if (!p) return;

    float size = kDefaultSpriteSize;
    // The material may set its own half-width through $spritesize; otherwise the default stays.
    if (IMaterial* spriteMaterial = ParticleMaterial_Get(material)) {
        bool found = false;
        IMaterialVar* var = spriteMaterial->FindVar("$spritesize", &found, false);
        if (found && var) size = var->GetFloatValue();
    }
    p->m_flSize = size;
    // The padding covers the widest sprite made so far and only grows: sizes 100, 40, 150 give
    // 100, 100, 150.
    if (size > m_flMaxParticleSize) {
        m_flMaxParticleSize = size;
        m_ParticleEffect.SetBBoxPadding(size);
    }
    p->m_nAttachment = attachment;
    if (!AttachmentPosition(attachment, p->m_Pos)) p->m_Pos = GetWorldPosition();
}

// Marks the particles on this attachment and leaves the others alone. The mark -1 cannot clash
// with a real attachment, as those are at least 1.
void C_EnvParticleScript::DestroyScriptParticles(const char* attachmentName) {
    const int32_t attachment = FindAttachment(attachmentName);
    if (attachment < 1) return;
    Particle* particles[kMaxTotalParticles];
    const int32_t count = m_ParticleEffect.GetParticles(kMaxTotalParticles, particles);
    for (int32_t i = 0; i < count; ++i) {
        auto* p = static_cast<ScriptParticle*>(particles[i]);
        if (p->m_nAttachment == attachment) p->m_nAttachment = -1;
    }
}

void C_EnvParticleScript::StepParticles(CParticleSimulateIterator* iterator) {
    for (Particle* it = iterator->GetFirst(); it; it = iterator->GetNext()) {
        auto* p = static_cast<ScriptParticle*>(it);
        if (p->m_nAttachment == -1) {
            // Removal goes through the iterator, which is still walking this list.
            iterator->RemoveParticle(p);
            continue;
        }
        Vector at;
        // If the model cannot place the attachment, the particle stays where it last was.
        if (AttachmentPosition(p->m_nAttachment, at)) p->m_Pos = at;
    }
}

void C_EnvParticleScript::DrawParticles(CParticleRenderIterator* iterator) {
    const Matrix4x4& modelView = iterator->GetModelView();
    const Vector white(1.0f, 1.0f, 1.0f);
    for (Particle* it = iterator->GetFirst(); it;) {
        const auto* p = static_cast<const ScriptParticle*>(it);
        const Vector view = TransformParticlePoint(modelView, p->m_Pos);
        DrawParticleQuadColorSize(*iterator->GetParticleDraw(), view, white, 1.0f, p->m_flSize);
        // The key belongs to the particle just drawn, so it must be worked out before the iterator
        // moves on; hence the loop header has no step.
        it = iterator->GetNext(ParticleSortKey(view.z));
    }
}
