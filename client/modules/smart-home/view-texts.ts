// Every German text the "Smart Home" view shows; they travel with the view,
// not in the first chunk.
export const LOADING = 'Lädt …';
export const REFUSED_TITLE = 'Smart Home nicht verfügbar';
export const REFUSED_TEXT = 'Das Modul „Smart Home" ist für diese Firma nicht freigeschaltet.';
export const LOAD_FAILED = 'Die Geräte konnten nicht geladen werden.';
export const REFRESH = 'Aktualisieren';
export const EMPTY = 'Noch keine Geräte auf dem Board. Die Einrichtung passiert im Hub.';
export const NO_ROOM = 'Ohne Raum';
export const SOURCES = 'Quellen';

export const deviceCount = (n: number) => `${n} ${n === 1 ? 'Gerät' : 'Geräte'}`;
export const barText = (devices: number, rooms: number) => `${deviceCount(devices)} in ${rooms} ${rooms === 1 ? 'Bereich' : 'Bereichen'}`;

export const OFFLINE = 'offline';
export const sourceUnreachable = (label: string) => `Quelle „${label}" nicht erreichbar`;
export const actionFailed = (message: string) => `Aktion fehlgeschlagen: ${message}`;

export const ON = 'An';
export const OFF = 'Aus';
export const OPENING = 'Fährt auf …';
export const CLOSING = 'Fährt ab …';
export const OPEN = 'Offen';
export const CLOSED = 'Geschlossen';
export const STOPPED = 'Gestoppt';
export const NONE = '—';
export const MISSING_NUMBER = '–';
export const fullyOpen = 'Offen · 100 %';
export const fullyClosed = 'Geschlossen · 0 %';
export const partly = (position: number) => `Teilweise · ${position} %`;
export const HEATS = 'Heizt';
export const COOLS = 'Kühlt';
export const setPoint = (n: string) => ` · Soll ${n} °C`;
export const measured = (n: string) => ` · Ist ${n} °C`;
export const DOOR_TEXT = 'Impuls — öffnet kurz';
export const SCENE_TEXT = 'Antippen startet die Szene';
export const DETECTED = 'Erkannt';
export const QUIET = 'Ruhe';
export const SENSOR = 'Sensor';

export const SWITCH_ON = 'Einschalten';
export const SWITCH_OFF = 'Ausschalten';
export const BRIGHTNESS = 'Helligkeit';
export const POSITION = 'Position';
export const UP = 'Auf';
export const STOP = 'Stopp';
export const DOWN = 'Zu';
export const COLDER_SIGN = '–';
export const WARMER_SIGN = '+';
export const COLDER = 'Kälter';
export const WARMER = 'Wärmer';
export const DOOR_OPEN = 'Öffnen (Impuls)';
export const SCENE_START = 'Szene starten';
export const A_MOMENT = 'Einen Moment …';
export const DOOR_DONE = '✓ Geöffnet';
export const SCENE_DONE = '✓ Gestartet';
