// The settings sections of work that is not a module, one line each; the
// main screen hands them to the settings dialog.
import type { SettingsContribution } from './sections';

export const SETTINGS_CONTRIBUTIONS: readonly SettingsContribution[] = [];
