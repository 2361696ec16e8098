// Admission: which channel a new sound takes, if any. Without a policy the
// priority in the flags decides; with one, the cooldown, unique-id,
// instance, group and voice rules do, each with its exact ties.
#include <cstring>

#include "client/sound/snd_local.h"

static bool HasPolicy(const sound_channel_t &c) { return c.policy.voice_limit != 0; }

// Picks the channel of a start without a policy.
static sound_channel_t *PickByPriority(uint32_t priority) {
  sound_channel_t *victim = nullptr;
  for (auto &c : s.channels) {
    if (!c.active) return &c;
    if (c.priority < priority && (!victim || c.priority < victim->priority)) victim = &c;
  }
  return victim;
}

struct admission_scan_t {
  sound_channel_t *free_channel = nullptr;    // F
  uint32_t active = 0;                        // n
  sound_channel_t *weakest = nullptr;         // P
  sound_channel_t *oldest = nullptr;          // O
  sound_channel_t *same_oldest = nullptr;     // S
  uint32_t same_count = 0;                    // k
  uint32_t group_count = 0;                   // g
  sound_channel_t *group_weakest = nullptr;   // W
  sound_channel_t *group_earliest = nullptr;  // G
};

static admission_scan_t Scan(const sound_data_t *data, const sound_policy_t *policy, uint32_t priority) {
  admission_scan_t a;
  for (auto &c : s.channels) {
    if (!c.active) {
      if (!a.free_channel) a.free_channel = &c;
      continue;
    }
    a.active++;
    sound_channel_t *p = a.weakest;
    if (!p || c.priority < p->priority ||
        (c.priority == p->priority &&
         (c.policy.group < p->policy.group || (c.policy.group == p->policy.group && c.sequence > p->sequence))))
      a.weakest = &c;
    if (!a.oldest || c.sequence < a.oldest->sequence) a.oldest = &c;
    if (c.data == data) {
      a.same_count++;
      if (!a.same_oldest || c.sequence < a.same_oldest->sequence) a.same_oldest = &c;
    }
    if (!HasPolicy(c) || c.policy.group != policy->group) continue;
    a.group_count++;
    sound_channel_t *w = a.group_weakest;
    if (!w || c.priority < w->priority || (c.priority == w->priority && c.sequence > w->sequence)) a.group_weakest = &c;
    if (c.priority <= priority) {
      sound_channel_t *g = a.group_earliest;
      if (!g || c.start_time < g->start_time ||
          (c.start_time == g->start_time &&
           (c.priority < g->priority || (c.priority == g->priority && c.sequence > g->sequence))))
        a.group_earliest = &c;
    }
  }
  return a;
}

// Picks the channel of a start with a policy, or null to refuse it.
static sound_channel_t *PickByPolicy(const sound_data_t *data, const sound_policy_t *policy) {
  uint32_t priority = static_cast<uint32_t>(policy->priority);
  uint32_t now = S_Milliseconds();
  if (policy->cooldown && policy->id < COOLDOWN_IDS) {
    const sound_cooldown_t &cd = s.cooldowns[policy->id];
    if (cd.valid && static_cast<int32_t>(cd.until - now) > 0) return nullptr;
  }
  admission_scan_t a = Scan(data, policy, priority);

  if (policy->flags & SPF_UNIQUE_ID) {
    sound_channel_t *first = nullptr;
    for (auto &c : s.channels) {
      if (!c.active || !HasPolicy(c) || c.policy.id != policy->id || (c.policy.flags & SPF_ID_EXEMPT)) continue;
      if (!(policy->flags & SPF_RESTART_ID)) return nullptr;
      if (!first) first = &c;
      S_EndChannel(&c);
    }
    if (first) return first;
  }
  if ((policy->flags & SPF_SINGLE_INSTANCE) && a.same_oldest) {
    if ((policy->flags & SPF_REPLACE_INSTANCE) && a.same_oldest->priority < priority) return a.same_oldest;
    return nullptr;
  }
  if (policy->voice_limit > a.active) {
    if (policy->group_limit > a.group_count) {
      if (policy->instance_limit == 0 || a.same_count < policy->instance_limit) return a.free_channel;
      return (policy->flags & SPF_STEAL_OLDEST) ? a.same_oldest : nullptr;
    }
    if ((policy->flags & SPF_STEAL_OLDEST) && a.group_earliest) return a.group_earliest;
    if ((policy->flags & SPF_GROUP_STEAL_WEAKER) && a.group_weakest && a.group_weakest->priority < priority)
      return a.group_weakest;
    return nullptr;
  }
  if (policy->flags & SPF_VOICE_STEAL_OLDEST) return a.oldest;
  if ((policy->flags & SPF_VOICE_STEAL_WEAKER) && a.weakest && priority >= a.weakest->priority) return a.weakest;
  return nullptr;
}

bool S_StartSound(const sound_data_t *data, const float *origin, bool spatial, uint32_t flags,
                  const sound_policy_t *policy, float volume, float attenuation, float delay) {
  if (!data) return false;
  S_Lock();
  uint32_t priority = policy ? static_cast<uint32_t>(policy->priority) : (flags >> 8) & 0xffff;
  sound_channel_t *c = policy ? PickByPolicy(data, policy) : PickByPriority(priority);
  if (!c) {
    S_Unlock();
    return false;
  }
  S_EndChannel(c);
  memset(c, 0, sizeof(*c));
  c->data = data;
  c->volume = c->left = c->right = volume;
  if (origin) c->origin[0] = origin[0], c->origin[1] = origin[1];
  c->attenuation = attenuation;
  c->priority = priority;
  if (policy) c->policy = *policy;
  c->sequence = ++s.sequence;
  c->start_time = S_Milliseconds();
  // Delays arrive as at most 0.255 s; anything else is clamped to a sane wait.
  double frames = static_cast<double>(delay) * MIX_RATE;
  c->delay = frames > 0 ? (frames < MIX_RATE * 60.0 ? static_cast<int32_t>(frames) : MIX_RATE * 60) : 0;
  c->spatial = spatial;
  c->active = 1;
  S_SoundEvent(&c->policy, SOUND_EVENT_ADMITTED);
  S_Unlock();
  return true;
}
