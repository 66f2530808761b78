// What the window frame says: the title bar, the bubble's bar, the settings
// dialog and the update banner.
export const FRAME_TEXTS = {
  title: 'Orvo Tavrin',
  minimize: 'Minimieren',
  maximize: 'Maximieren',
  close: 'Schließen',
  bubbleToTaskbar: 'In die Taskleiste (Anruf bleibt aktiv)',
  bubbleToWindow: 'Großes Fenster',
  bubbleEmpty: 'Kein aktives Gespräch',
  settings: 'Einstellungen',
  settingsDone: 'Fertig',
  updateInstall: 'Jetzt installieren',
  updateLater: 'Später',
} as const;
