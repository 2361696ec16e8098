// The scripts of the demo data folder, all written for it: a small common.j
// and Blizzard.j declaring only what the demo map's script uses, and the
// map's own war3map.j.
#pragma once

namespace demo {

inline const char *kCommonJ = R"JASS(//===========================================================================
// Demo data: the types, constants and natives the demo map's script uses
// that the game does not declare itself (it declares what it models after
// this file). A real game folder brings its own, complete file.
//===========================================================================
type agent              extends handle
type widget             extends agent
type unit               extends widget
type player             extends agent
type trigger            extends agent
type timer              extends agent
type event              extends agent
type triggeraction      extends handle
type race               extends handle
type racepreference     extends handle
type playercolor        extends handle
type mapcontrol         extends handle
type placement          extends handle
type gametype           extends handle
type mapflag            extends handle

constant native ConvertRace             takes integer i returns race
constant native ConvertRacePref         takes integer i returns racepreference
constant native ConvertPlayerColor      takes integer i returns playercolor
constant native ConvertMapControl       takes integer i returns mapcontrol
constant native ConvertPlacement        takes integer i returns placement

globals
    constant race           RACE_HUMAN                  = ConvertRace(1)
    constant race           RACE_ORC                    = ConvertRace(2)
    constant racepreference RACE_PREF_HUMAN             = ConvertRacePref(1)
    constant racepreference RACE_PREF_ORC               = ConvertRacePref(2)
    constant mapcontrol     MAP_CONTROL_USER            = ConvertMapControl(0)
    constant mapcontrol     MAP_CONTROL_COMPUTER        = ConvertMapControl(1)
    constant mapcontrol     MAP_CONTROL_NEUTRAL         = ConvertMapControl(3)
    constant placement      MAP_PLACEMENT_USE_MAP_SETTINGS = ConvertPlacement(2)
    constant integer        PLAYER_NEUTRAL_PASSIVE      = 15
endglobals

native SetMapName               takes string name returns nothing
native SetMapDescription        takes string description returns nothing
native SetTeams                 takes integer teamcount returns nothing
native SetPlayers               takes integer playercount returns nothing
native DefineStartLocation      takes integer whichStartLoc, real x, real y returns nothing
native SetGamePlacement         takes placement whichPlacementType returns nothing
native SetPlayerTeam            takes player whichPlayer, integer whichTeam returns nothing
native SetPlayerStartLocation   takes player whichPlayer, integer startLocIndex returns nothing
native SetPlayerColor           takes player whichPlayer, playercolor color returns nothing
native SetPlayerRacePreference  takes player whichPlayer, racepreference whichRacePreference returns nothing
native SetPlayerRaceSelectable  takes player whichPlayer, boolean value returns nothing
native SetPlayerController      takes player whichPlayer, mapcontrol controlType returns nothing
native SetDayNightModels        takes string terrainDNCFile, string unitDNCFile returns nothing
native NewSoundEnvironment      takes string environmentName returns nothing
native SetUnitState             takes unit whichUnit, integer whichUnitState, real newVal returns nothing
)JASS";

inline const char *kBlizzardJ = R"JASS(//===========================================================================
// Demo data: the few helpers the demo map's script calls.
//===========================================================================
globals
    constant integer bj_MAX_PLAYERS = 12
    integer          bj_demoWaves   = 0
endglobals

function InitBlizzard takes nothing returns nothing
    set bj_demoWaves = 0
endfunction

function InitGenericPlayerSlots takes nothing returns nothing
endfunction

function BJDebugMsg takes string msg returns nothing
    local integer i = 0
    loop
        call DisplayTimedTextToPlayer(Player(i), 0, 0, 60, msg)
        set i = i + 1
        exitwhen i == bj_MAX_PLAYERS
    endloop
endfunction
)JASS";

inline const char *kMapScript = R"JASS(//===========================================================================
// Gorvane demo map
//
//   Two bases on a small summer meadow, a pond and a plateau in the middle.
//   Each base is its player's: its units do what their player tells them
//   and nothing else (the east is the computer's when nobody plays it). A
//   neutral sheep grazes near each base, a grunt joins the east every
//   minute, and everyone is greeted now and then, with a chime; the map's
//   own music plays throughout.
//===========================================================================

globals
    integer udg_Waves = 0
    integer udg_Greetings = 0
    boolean udg_PatrolOut = false
    timer   udg_WaveTimer = null
    unit    udg_Keep = null
    unit array udg_Sheep
    trigger gg_trg_Greeting = null
    trigger gg_trg_Patrol = null
endglobals

function CreateBuildingsForPlayer0 takes nothing returns nothing
    local player p = Player(0)
    set udg_Keep = CreateUnit(p, 'htow', -2304.0, -2304.0, 270.0)
    call CreateUnit(p, 'hhou', -1920.0, -2688.0, 270.0)
endfunction

function CreateUnitsForPlayer0 takes nothing returns nothing
    local player p = Player(0)
    local integer i = 0
    loop
        exitwhen i >= 5
        call CreateUnit(p, 'hpea', -2048.0 + 64.0 * i, -2560.0, 90.0)
        set i = i + 1
    endloop
    call CreateUnit(p, 'hfoo', -1792.0, -1792.0, 45.0)
endfunction

function CreateUnitsForPlayer1 takes nothing returns nothing
    local player p = Player(1)
    call CreateUnit(p, 'ogre', 2304.0, 2304.0, 270.0)
    call CreateUnit(p, 'opeo', 2048.0, 2560.0, 270.0)
    call CreateUnit(p, 'opeo', 2112.0, 2560.0, 270.0)
endfunction

function CreateNeutralPassive takes nothing returns nothing
    local player p = Player(PLAYER_NEUTRAL_PASSIVE)
    call CreateUnit(p, 'ngol', -2688.0, -1792.0, 270.0)
    call CreateUnit(p, 'ngol', 2688.0, 1792.0, 270.0)
    set udg_Sheep[0] = CreateUnit(p, 'nshe', -1536.0, -2816.0, 0.0)
    set udg_Sheep[1] = CreateUnit(p, 'nshe', 1536.0, 2816.0, 180.0)
endfunction

function CreateAllUnits takes nothing returns nothing
    call CreateBuildingsForPlayer0()
    call CreateUnitsForPlayer0()
    call CreateUnitsForPlayer1()
    call CreateNeutralPassive()
endfunction

function Trig_Wave_Actions takes nothing returns nothing
    set udg_Waves = udg_Waves + 1
    call CreateUnit(Player(1), 'ogru', 0.0, 2048.0, 270.0)
endfunction

function Trig_Greeting_Actions takes nothing returns nothing
    set udg_Greetings = udg_Greetings + 1
    call BJDebugMsg("Welcome to the Gorvane demo map! (greeting " + I2S(udg_Greetings) + ")")
    call PlaySound("Sound\\Interface\\Chime.wav")
endfunction

// The sheep graze to and fro; the players' units are theirs alone.
function Trig_Patrol_Actions takes nothing returns nothing
    set udg_PatrolOut = not udg_PatrolOut
    if udg_PatrolOut then
        call IssuePointOrder(udg_Sheep[0], "move", -1280.0, -2560.0)
        call IssuePointOrder(udg_Sheep[1], "move", 1280.0, 2560.0)
    else
        call IssuePointOrder(udg_Sheep[0], "move", -1536.0, -2816.0)
        call IssuePointOrder(udg_Sheep[1], "move", 1536.0, 2816.0)
    endif
    call PlaySound("Sound\\Interface\\Click.wav")
endfunction

function InitCustomTriggers takes nothing returns nothing
    set udg_WaveTimer = CreateTimer()
    call TimerStart(udg_WaveTimer, 60.0, true, function Trig_Wave_Actions)
    set gg_trg_Greeting = CreateTrigger()
    call TriggerRegisterTimerEvent(gg_trg_Greeting, 5.0, false)
    call TriggerRegisterTimerEvent(gg_trg_Greeting, 30.0, true)
    call TriggerAddAction(gg_trg_Greeting, function Trig_Greeting_Actions)
    set gg_trg_Patrol = CreateTrigger()
    call TriggerRegisterTimerEvent(gg_trg_Patrol, 4.0, true)
    call TriggerAddAction(gg_trg_Patrol, function Trig_Patrol_Actions)
endfunction

function InitCustomPlayerSlots takes nothing returns nothing
    call SetPlayerStartLocation(Player(0), 0)
    call SetPlayerColor(Player(0), ConvertPlayerColor(0))
    call SetPlayerRacePreference(Player(0), RACE_PREF_HUMAN)
    call SetPlayerRaceSelectable(Player(0), false)
    call SetPlayerController(Player(0), MAP_CONTROL_USER)

    call SetPlayerStartLocation(Player(1), 1)
    call SetPlayerColor(Player(1), ConvertPlayerColor(1))
    call SetPlayerRacePreference(Player(1), RACE_PREF_ORC)
    call SetPlayerRaceSelectable(Player(1), false)
    call SetPlayerController(Player(1), MAP_CONTROL_COMPUTER)
endfunction

function InitCustomTeams takes nothing returns nothing
    call SetPlayerTeam(Player(0), 0)
    call SetPlayerTeam(Player(1), 1)
endfunction

function main takes nothing returns nothing
    call SetCameraBounds(-3584.0, -3584.0, 3584.0, 3584.0, -3584.0, 3584.0, 3584.0, -3584.0)
    call SetDayNightModels("", "")
    call NewSoundEnvironment("Default")
    call CreateAllUnits()
    call InitBlizzard()
    call InitCustomTriggers()
    call SetMapMusic("Sound\\Music\\mp3Music\\Demo.mp3;Sound\\Music\\Demo.wav", false, 0)
    call TriggerSleepAction(1.0)
    call DisplayTextToPlayer(Player(0), 0, 0, "The demo map is running.")
    call PlaySound("Sound\\Interface\\Bell.wav")
endfunction

function config takes nothing returns nothing
    call SetMapName("TRIGSTR_001")
    call SetMapDescription("TRIGSTR_003")
    call SetPlayers(2)
    call SetTeams(2)
    call SetGamePlacement(MAP_PLACEMENT_USE_MAP_SETTINGS)
    call DefineStartLocation(0, -2304.0, -2304.0)
    call DefineStartLocation(1, 2304.0, 2304.0)
    call InitCustomPlayerSlots()
    call InitCustomTeams()
endfunction
)JASS";

}  // namespace demo
