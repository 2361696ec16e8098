// The output relay: the game builds one message at a time in the write
// buffer and hands it to one client (sent at once) or to all (sent with the
// next message pass); sounds and minimap pings are formed here from the
// game's arguments.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/core/cvar.h"
#include "server/server.h"

namespace {
ui_frame_t default_frame() {
  ui_frame_t frame{};
  frame.tex.coord[1] = 255;
  frame.tex.coord[3] = 255;
  return frame;
}

void write_ui_frame(const ui_frame_t *frame, bool window) {
  static const ui_frame_t base = default_frame();
  if (window)
    MSG_WriteDeltaUIWindowFrame(&sv.write, &base, frame, true);
  else
    MSG_WriteDeltaUIFrame(&sv.write, &base, frame, true);
  uint32_t length = frame->payload ? frame->payloadLength : 0;
  if (length > 255) length = 255;
  MSG_WriteByte(&sv.write, static_cast<int>(length));
  if (length) MSG_Write(&sv.write, frame->payload, length);
}

// Counts what a layout message holds, for the layout debug line.
void debug_layout(const sizebuf_t *buffer) {
  sizebuf_t copy = *buffer;
  copy.readcount = 1;
  uint32_t layer = static_cast<uint32_t>(MSG_ReadByte(&copy));
  uint32_t frames = 0, textured = 0, stats = 0;
  while (MSG_Remaining(&copy) >= 6) {
    uint32_t mask;
    int number = MSG_ReadEntityBits(&copy, &mask);
    if (!mask && !number) break;
    ui_frame_t frame = default_frame();
    MSG_ReadDeltaUIFrame(&copy, &frame, number, mask);
    if (MSG_Remaining(&copy) < 1) break;
    uint32_t length = static_cast<uint32_t>(MSG_ReadByte(&copy));
    if (MSG_Remaining(&copy) < length) break;
    copy.readcount += length;
    frames++;
    if (frame.tex.index[0]) textured++;
    if (frame.stat) stats++;
  }
  fprintf(stderr, "SV layout: layer=%u bytes=%u frames=%u textured=%u stats=%u\n", layer, buffer->cursize, frames,
          textured, stats);
}

void append(client_t *client, const sizebuf_t *buffer) {
  if (buffer->overflowed) {
    fprintf(stderr, "SV relay: dropped an overflowed %u-byte message\n", buffer->cursize);
    return;
  }
  MSG_Write(Netchan_Message(&client->netchan), buffer->data, buffer->cursize);
}
}  // namespace

void PF_Write(int kind, const void *value) {
  SV_SetupWriteBuffer();
  sizebuf_t *buffer = &sv.write;
  if (!value && kind != WRITE_STRING) return;
  switch (kind) {
    case WRITE_BYTE:
      MSG_WriteByte(buffer, *static_cast<const int *>(value));
      break;
    case WRITE_SHORT:
      MSG_WriteShort(buffer, *static_cast<const int *>(value));
      break;
    case WRITE_LONG:
      MSG_WriteLong(buffer, *static_cast<const int32_t *>(value));
      break;
    case WRITE_FLOAT:
      MSG_WriteFloat(buffer, *static_cast<const float *>(value));
      break;
    case WRITE_STRING:
      MSG_WriteString(buffer, static_cast<const char *>(value));
      break;
    case WRITE_POSITION:
      MSG_WritePos(buffer, static_cast<const float *>(value));
      break;
    case WRITE_DIRECTION:
      MSG_WriteDir(buffer, static_cast<const float *>(value));
      break;
    case WRITE_ANGLE:
      MSG_WriteAngle(buffer, *static_cast<const float *>(value));
      break;
    case WRITE_ENTITY:
      MSG_WriteDeltaEntity(buffer, nullptr, static_cast<const entity_state_t *>(value), true);
      break;
    case WRITE_UI_FRAME:
      write_ui_frame(static_cast<const ui_frame_t *>(value), false);
      break;
    case WRITE_UI_WINDOW_FRAME:
      write_ui_frame(static_cast<const ui_frame_t *>(value), true);
      break;
    case WRITE_RAW: {
      const auto *raw = static_cast<const write_raw_t *>(value);
      if (raw->data && raw->length) MSG_Write(buffer, raw->data, raw->length);
      break;
    }
    default:
      break;
  }
}

void PF_Unicast(edict_t *edict) {
  SV_SetupWriteBuffer();
  sizebuf_t *buffer = &sv.write;
  if (Cvar_Integer("sv_debug_layout", 0) != 0 && buffer->cursize > 1 && buffer->data[0] == svc_layout)
    debug_layout(buffer);
  client_t *recipient = nullptr;
  if (edict) {
    for (uint32_t i = 0; i < svs.numclients && !recipient; i++)
      if (svs.clients[i].state == SV_CLIENT_SPAWNED && svs.clients[i].edict == edict) recipient = &svs.clients[i];
    if (recipient) {
      SV_QueuePendingConfigStringsFor(recipient);
      append(recipient, buffer);
      SV_TransmitClient(recipient);
    } else {
      fprintf(stderr, "PF_Unicast: recipient unavailable payload=%u\n", buffer->cursize);
    }
  }
  SZ_Clear(buffer);
}

void PF_Multicast() {
  SV_SetupWriteBuffer();
  for (uint32_t i = 0; i < svs.numclients; i++)
    if (SV_ClientInUse(&svs.clients[i])) append(&svs.clients[i], &sv.write);
  SZ_Clear(&sv.write);
}

client_t *SV_ClientForEntityRecipient(edict_t *entity) {
  if (!entity) return nullptr;
  for (uint32_t i = 0; i < svs.numclients; i++)
    if (svs.clients[i].state == SV_CLIENT_SPAWNED && svs.clients[i].edict == entity) return &svs.clients[i];
  for (uint32_t i = 0; i < svs.numclients; i++) {
    client_t *client = &svs.clients[i];
    if (client->state != SV_CLIENT_SPAWNED) continue;
    const game_client_t *viewer = SV_GameClient(client->edict);
    if (viewer && viewer->ps.number == entity->s.player) return client;
  }
  return nullptr;
}

void SV_StartSoundPolicy(const float *origin, edict_t *entity, uint32_t flags, int sound, const sound_policy_t *policy,
                         float volume, float attenuation, float offset) {
  if (sound < 1 || sound > 1023 || !(volume >= 0 && volume <= 1) || !(attenuation >= 0 && attenuation <= 4) ||
      !(offset >= 0 && offset <= 0.255f)) {
    fprintf(stderr, "SV_StartSound: invalid sound=%d volume=%.3f attenuation=%.3f offset=%.3f\n", sound, volume,
            attenuation, offset);
    return;
  }
  bool owner_only = flags & SOUND_OWNER_ONLY;
  uint32_t extra = (flags >> 8) & 0xffff;
  int bits = 0;
  if (entity && !(owner_only && !origin)) bits |= SND_ENTITY;
  if (origin) bits |= SND_POSITION;
  if (policy)
    bits |= SND_POLICY;
  else if (extra)
    bits |= SND_EXTRA;
  if (volume != 1) bits |= SND_VOLUME;
  if (attenuation != 1) bits |= SND_ATTENUATION;
  if (offset > 0) bits |= SND_OFFSET;

  SV_SetupWriteBuffer();
  sizebuf_t *buffer = &sv.write;
  MSG_WriteByte(buffer, svc_sound);
  MSG_WriteByte(buffer, bits);
  MSG_WriteShort(buffer, sound);
  if (bits & SND_VOLUME) MSG_WriteByte(buffer, static_cast<int>(volume * 255));
  // Attenuation 4 would be 256, one past what its byte holds.
  if (bits & SND_ATTENUATION) MSG_WriteByte(buffer, std::min(static_cast<int>(attenuation * 64), 255));
  if (bits & SND_OFFSET) MSG_WriteByte(buffer, static_cast<int>(offset * 1000));
  if (bits & SND_EXTRA) MSG_WriteShort(buffer, static_cast<int>(extra));
  if (bits & SND_POLICY) {
    MSG_WriteLong(buffer, policy->priority);
    MSG_WriteLong(buffer, static_cast<int32_t>(policy->id));
    MSG_WriteLong(buffer, static_cast<int32_t>(policy->request));
    MSG_WriteShort(buffer, policy->flags);
    MSG_WriteShort(buffer, policy->cooldown);
    MSG_WriteByte(buffer, policy->group);
    MSG_WriteByte(buffer, policy->group_limit);
    MSG_WriteByte(buffer, policy->voice_limit);
    MSG_WriteByte(buffer, policy->instance_limit);
  }
  if (bits & SND_ENTITY) {
    int32_t number = SV_NumForEdict(entity);
    MSG_WriteShort(buffer, number < 0 ? 0 : number);
    MSG_WriteByte(buffer, static_cast<int>(flags & SOUND_CHANNEL_MASK));
  }
  if (bits & SND_POSITION) MSG_WritePos(buffer, origin);

  bool now = flags & SOUND_TRANSMIT_NOW;
  if (owner_only) {
    client_t *owner = SV_ClientForEntityRecipient(entity);
    if (!owner) {
      fprintf(stderr, "SV_StartSound: recipient unavailable for player=%u sound=%d\n",
              entity ? static_cast<uint32_t>(entity->s.player) : 0u, sound);
    } else {
      append(owner, buffer);
      if (now) SV_TransmitClient(owner);
    }
  } else {
    for (uint32_t i = 0; i < svs.numclients; i++) {
      client_t *client = &svs.clients[i];
      if (client->state != SV_CLIENT_SPAWNED) continue;
      append(client, buffer);
      if (now) SV_TransmitClient(client);
    }
  }
  SZ_Clear(buffer);
}

void SV_MinimapPing(edict_t *entity, const float *position, uint32_t colour, uint32_t flags, float duration) {
  if (!entity || !position || !std::isfinite(position[0]) || !std::isfinite(position[1]) || !std::isfinite(duration) ||
      !(duration > 0 && duration <= 4294967.0f) || flags >= 256) {
    fprintf(stderr, "SV_MinimapPing: invalid duration=%.3f flags=0x%x\n", duration, flags);
    return;
  }
  client_t *recipient = SV_ClientForEntityRecipient(entity);
  if (!recipient) {
    fprintf(stderr, "SV_MinimapPing: no recipient for player=%u\n", static_cast<uint32_t>(entity->s.player));
    return;
  }
  sizebuf_t *message = Netchan_Message(&recipient->netchan);
  MSG_WriteByte(message, svc_minimap_ping);
  MSG_WriteFloat(message, position[0]);
  MSG_WriteFloat(message, position[1]);
  MSG_WriteFloat(message, duration);
  for (int shift = 0; shift < 32; shift += 8) MSG_WriteByte(message, static_cast<int>((colour >> shift) & 0xff));
  MSG_WriteByte(message, static_cast<int>(flags));
  SV_TransmitClient(recipient);
}
