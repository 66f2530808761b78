// What the main screen's frame says: rubric names, the top bar, the home pane
// and the lazily loaded views' own states.
import type { RubricId } from '../core/frame/module-descriptor';

export const RUBRIC_LABELS: Record<RubricId, string> = {
  einrichtung: 'Einrichtung',
  telefonie: 'Ton & Geräte',
  mitteilungen: 'Mitteilungen',
  umleitungen: 'Umleitungen',
  rufnummer: 'Ausgehende Rufnummer',
  ansicht: 'Fenster & Ansicht',
  ueber: 'Version & Konto',
};

export const FRAME_TEXTS = {
  mark: 'Orvo',
  extensionTitle: 'Nebenstelle',
  settings: 'Einstellungen',
  navigation: 'Navigation',
  extension: (ext: string) => `Durchwahl ${ext}`,
  noExtension: 'Zu diesem Zugang ist keine Nebenstelle hinterlegt.',
  loading: 'Wird geladen…',
  loadFailed: 'Diese Ansicht konnte nicht geladen werden.',
  retry: 'Erneut versuchen',
  tabs: 'Bereiche',
  tools: 'Werkzeuge',
  phoneTab: 'Telefon',
  more: 'Mehr',
  reachability: 'Erreichbarkeit & Umleitungen',
  team: 'Team & Besetztlampen',
  admin: 'Admin',
  offline: 'Offline',
  reloadPage: 'Neu laden',
  apiError: (message: string) => `API-Fehler: ${message}`,
  apiReload: 'neu laden',
  closeSheet: 'Schließen',
};
