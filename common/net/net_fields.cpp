// The field tables of the delta-coded records. Row order is the bit order
// of the change mask and part of the wire format.
#include "common/api/net_records.h"

#define ES(field, type) {#field, offsetof(entity_state_t, field), type}
#define PS(name, field, type) {name, offsetof(player_state_t, field), type}
#define UF(name, field, type) {name, offsetof(ui_frame_t, field), type}

extern "C" {

const net_field_t entityStateFields[ENTITY_STATE_FIELDS + 1] = {
    ES(class_id, NF_LONG),
    ES(origin, NF_VEC3),
    ES(angle, NF_ANGLE16),
    ES(scale, NF_FLOAT_X500),
    ES(frame, NF_LONG),
    ES(model, NF_SHORT),
    ES(model2, NF_SHORT),
    ES(effect, NF_SHORT),
    ES(effect_flags, NF_SHORT),
    ES(image, NF_SHORT),
    ES(name, NF_SHORT),
    ES(hover_value, NF_LONG),
    ES(player, NF_BYTE),
    ES(flags, NF_LONG),
    ES(renderfx, NF_BYTE),
    ES(ability, NF_BYTE),
    ES(pathing_width, NF_SHORT),
    ES(pathing_height, NF_SHORT),
    ES(pathing_preview, NF_LONG),
    ES(radius, NF_FLOAT),
    ES(collision, NF_FLOAT),
    ES(ground_offset, NF_FLOAT),
    ES(splat, NF_LONG),
    ES(shadow, NF_SHORT),
    ES(shadow_rect, NF_LONG),
    ES(stats, NF_LONG),
    ES(event, NF_BYTE),
    ES(sound, NF_SHORT),
    {nullptr, 0, 0},
};

const net_field_t playerStateFields[PLAYER_STATE_FIELDS + 1] = {
    PS("viewangles", viewangles, NF_VEC3),
    PS("vieworigin", vieworigin, NF_VEC3),
    PS("fov", fov, NF_FLOAT),
    PS("viewoffset", viewoffset, NF_VEC3),
    PS("eyeoffset", eyeoffset, NF_VEC3),
    PS("distance", distance, NF_VEC3),
    PS("rdflags", rdflags, NF_LONG),
    PS("uiflags", uiflags, NF_LONG),
    PS("client_ui_state", client_ui_state, NF_LONG),
    PS("cinematic_portrait", cinematic_portrait, NF_LONG),
    PS("name", name, NF_STRING),
    PS("start_location", start_location, NF_LONG),
    PS("cinefade", cinefade, NF_FLOAT),
    PS("texts[0]", texts[0], NF_STRING),
    PS("texts[1]", texts[1], NF_STRING),
    PS("cinefilter_image", cinefilter_image, NF_LONG),
    PS("cinefilter_color", cinefilter_color, NF_LONG),
    PS("cinefilter_blendmode", cinefilter_blendmode, NF_LONG),
    PS("cinefilter_uv", cinefilter_uv, NF_VEC4),
    PS("cinefilter_texmapflags", cinefilter_texmapflags, NF_LONG),
    {nullptr, 0, 0},
};

const net_field_t uiFrameFields[UI_FRAME_FIELDS + 1] = {
    UF("parent", parent, NF_SHORT),
    UF("flagsvalue", flagsvalue, NF_LONG),
    UF("points.x[FPP_MIN]", points.x[FPP_MIN], NF_LONG),
    UF("points.x[FPP_MID]", points.x[FPP_MID], NF_LONG),
    UF("points.x[FPP_MAX]", points.x[FPP_MAX], NF_LONG),
    UF("points.y[FPP_MIN]", points.y[FPP_MIN], NF_LONG),
    UF("points.y[FPP_MID]", points.y[FPP_MID], NF_LONG),
    UF("points.y[FPP_MAX]", points.y[FPP_MAX], NF_LONG),
    UF("size", size, NF_VEC2),
    UF("textLength", textLength, NF_SHORT),
    UF("tex.index", tex.index, NF_LONG),
    UF("tex.coord", tex.coord, NF_LONG),
    UF("stat", stat, NF_BYTE),
    UF("color", color, NF_LONG),
    UF("text", text, NF_STRING_REF),
    UF("tooltip", tooltip, NF_STRING_REF),
    UF("onclick", onclick, NF_STRING_REF),
    UF("hotkey", hotkey, NF_BYTE),
    UF("value", value, NF_FLOAT),
    {nullptr, 0, 0},
};

}  // extern "C"
