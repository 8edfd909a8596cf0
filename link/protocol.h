#pragma once

// The text commands of the controller, in one place. Most carry their own
// line feed; the single characters carry none and are sent by themselves
// (or, for "Q", at the end of a longer text). The link adds nothing.

inline constexpr char CmdModeIdle[] = "M0\n";
inline constexpr char CmdModeOperate[] = "M1\n";
inline constexpr char CmdModeService[] = "M2\n";
inline constexpr char CmdReadVersion[] = "?VER\n";
inline constexpr char CmdReadSettings[] = "?CST\n";
inline constexpr char CmdOverloadReset[] = "OLRST"; // the senders add the line feed
inline constexpr char CmdSteps28[] = "Y";
inline constexpr char CmdSteps128[] = "J";
inline constexpr char CmdQueryEngine[] = "Q";
inline constexpr char CmdWake[] = "Z";
inline constexpr char CmdForward[] = ">";
inline constexpr char CmdReverse[] = "<";
inline constexpr char CmdEmergencyStop[] = "!";
inline constexpr char CmdDCCReset[] = "X";
inline constexpr char CmdStopAll[] = "H";
inline constexpr char CmdStop[] = "0";
inline constexpr char CmdSpeed[] = "S";

// Diagnostic queries that the communications window can put in front of the next command.
inline constexpr char CmdQueryLPB[] = "?LPB\n";
inline constexpr char CmdQueryADC[] = "?ADC\n";
inline constexpr char CmdQueryAMP[] = "?AMP\n";
inline constexpr char CmdQueryTrackStatus[] = "?TS\n";

// The controller listens on this TCP port.
inline constexpr unsigned short ControllerTcpPort = 1079;

// Reply prefixes, at the first character of a line.
inline constexpr char ReplyVersion[] = "Vorlok";
inline constexpr char ReplySettings[] = "CST:";
inline constexpr char ReplyTrackStatus[] = "TS:";
inline constexpr char ReplyEngineStatus[] = "ES:";
inline constexpr char ReplyPotentiometer28[] = "AY:";
inline constexpr char ReplyPotentiometer128[] = "AJ:";
inline constexpr char ReplyCV[] = "CV";
inline constexpr char ReplyOK[] = "OK";
inline constexpr char ReplyError[] = "!";

// Markers of the version line.
inline constexpr char VersionMarkerProtocol[] = "-PI06-";
inline constexpr char VersionMarkerADC[] = "-ADC";
inline constexpr char VersionMarkerOneOutput[] = "-OP1";
