// The user's own settings: a file holding the same 44-byte record as the
// executable, so that an installed editor (which its user cannot write) can
// still be configured. The editor reads it over the record it was built
// with; sonicfg edits it when the installed editor cannot be written.
#pragma once
#include <string>

#include "editor/config/config_block.h"

// $XDG_CONFIG_HOME/sonivex/settings, else ~/.config/sonivex/settings;
// empty when neither a configuration folder nor a home is known.
std::string user_settings_path();

enum SettingsRead { SETTINGS_OK, SETTINGS_ABSENT, SETTINGS_BAD };
// Reads the file at path into out when it holds exactly one record that
// begins with the 16 bytes of marker and keeps its values in the ranges
// sonicfg sets. On SETTINGS_BAD, why says what is wrong; out is then
// unchanged. The marker comes from the caller: the editor's one copy of
// it must stay the only one in its executable, where sonicfg finds it.
SettingsRead read_user_settings(const std::string &path, const char *marker, ConfigBlock *out,
                                std::string *why);
// Writes the record as the whole file, making its folders first. False
// with errno set when it could not be written.
bool write_user_settings(const std::string &path, const ConfigBlock &record);
