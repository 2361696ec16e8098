// The engine's own variables, registered in one fixed order at start-up.
#include <cstdio>

#include "common/core/com.h"
#include "common/core/cvar.h"
#include "common/files/fs.h"

namespace {
struct engine_cvar {
  const char *name;
  const char *value;
  uint32_t flags;
  const char *description;
};

constexpr uint32_t A = CVAR_ARCHIVE;
constexpr uint32_t AU = CVAR_ARCHIVE | CVAR_UI;

// `config`, `fs_basepath` and `fs_homepath` come first and take their values
// from the directories; the rest stand here in registration order.
const engine_cvar engine_cvars[] = {
    {"data", "", A, "the Warcraft III data folder"},
    {"fs_expansion", "0", 0, "0=RoC data/skin, 1=TFT data/skin (expose expansion archives)"},
    {"fs_expansion_archive_prefix", "", 0, "optional archive basename prefix hidden while fs_expansion is 0"},
    {"map", "", 0, "the map to start"},
    {"connect", "", 0, "the server to connect to"},
    {"online_force_relay", "0", 0, "online sessions: always go through the relay"},
    {"cl_debug_entities", "0", 0, "client: log entity updates"},
    {"sv_debug_entities", "0", 0, "server: log entity updates"},
    {"r_debug_entities", "0", 0, "renderer: log entity drawing"},
    {"menu_module", "menu", A, "name of the menu module"},
    {"g_module", "game", A, "name of the game module"},
    {"ui_game_setup_map", "", 0, "the map chosen on the game setup screen"},
    {"wc3_load_units_from_map_data", "0", 0, "place the map's preplaced units from its data"},
    {"wc3_cheat_starting_resources", "0", 0,
     "cheat: add 5000 gold and 5000 lumber to each human player's map-authored starting resources"},
    {"camera_trace", "0", 0, "log camera changes"},
    {"game_port", "27910", A, "UDP port of the game server"},
    {"name", "Player", A, "the player's name"},
    {"sv_hostname", "Veldmark", A, "the name the server shows"},
    {"sv_cheats", "0", 0, "allow cheat commands"},
    {"sv_rate", "0", 0, "UDP client link in bytes/second; snapshots due while it drains are skipped; 0=unlimited"},
    {"sv_rejoin_minutes", "10", A, "minutes a LAN game holds a lost slot for a rejoin; 0=leave at once"},
    {"dedicated", "0", 0, "run a server without client"},
    {"com_frame_limit", "0", 0, "quit after this many frames; 0=run on"},
    {"sv_lobby_waiting", "0", 0, "the lobby waits for players"},
    {"com_cmdfile", "", 0, "run this file's lines as console commands once, then delete it (scripted control)"},
    {"com_profile", "0", 0, "print frame timings once a second"},
    {"com_server_worker", "1", A, "run the local server on its own thread while the client draws; 0=one thread"},
    {"com_maxfps", "64", A, "frames per second at most; 0=unpaced"},
    {"com_fast_forward", "0", 0, "run one fixed server tick per main-loop frame"},
    {"scr_showfps", "1", A, "show the frame rate"},
    {"skip_cutscene", "0", 0, "skip cutscenes"},
    {"vid_mode", "0", A, "resolution index: 0=640x480, 1=800x600, 2=1024x768, ..."},
    {"vid_native", "0", A, "use the desktop resolution"},
    {"vid_fullscreen", "0", A, "full screen"},
    {"vid_modes", "0", 0, "list the video modes"},
    {"r_model_detail", "2", A, "model detail"},
    {"r_anim_quality", "2", A, "animation quality"},
    {"r_texture_quality", "2", A, "texture quality"},
    {"r_particles", "2", A, "particle detail"},
    {"r_ground_cull", "1", A, "cull hidden ground"},
    {"r_lights", "2", A, "light detail"},
    {"r_unit_shadows", "1", AU,
     "shadows: 0=off, 1=classic (shadow textures and baked terrain shadows), 2=real-time shadow map"},
    {"r_occlusion", "1", A, "occlusion culling"},
    {"r_vsync", "0", A, "wait for vertical sync"},
    {"r_cursor", "0", A, "cursor drawn by the renderer"},
    {"r_stats", "0", 0, "renderer statistics"},
    {"r_profile", "0", 0, "renderer timings"},
    {"r_program_cache", "1", 0, "cache shader programs"},
    {"r_mdx_local_pose_cache", "1", 0, "cache model poses"},
    {"r_mdx_instancing", "1", 0, "draw models instanced"},
    {"r_norefresh", "0", 0, "draw no world"},
    {"r_entities", "1", 0, "draw entities"},
    {"r_fogofwar", "1", 0, "draw the fog of war"},
    {"r_render_scale", "100", A, "render scale in percent"},
    {"ui_chat_support", "0", A, "show the chat line"},
    {"s_sound", "1", AU, "sound on"},
    {"s_volume", "1", AU, "sound volume"},
    {"s_provider", "1", A, "sound provider"},
};

char config_default[MAX_OSPATH];
}  // namespace

void Cvar_RegisterEngineVariables() {
  FS_UserPath("config.cfg", config_default, sizeof(config_default));
  Cvar_GetD("config", config_default, 0, "the per-user configuration file");
  Cvar_GetD("fs_basepath", FS_BasePath(), 0, "the share directory");
  Cvar_GetD("fs_homepath", FS_HomePath(), 0, "the per-user directory, empty when none");
  for (const engine_cvar &var : engine_cvars) Cvar_GetD(var.name, var.value, var.flags, var.description);
}

void Cvar_Init() {
  Cvar_SetAliasWindow(true);
  Cvar_RegisterCommands();
  Cvar_RegisterEngineVariables();
}
