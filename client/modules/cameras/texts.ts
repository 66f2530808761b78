// Every German text of the cameras, the door camera picture and the door opener.
export const CAMERA_TEXTS = {
  nav: 'Kameras',
  heading: 'Kameras',
  count: (n: number) => `${n} ${n === 1 ? 'Kamera' : 'Kameras'}`,
  refresh: 'Aktualisieren',
  empty: 'Für diesen Zugang ist keine Kamera eingerichtet.',
  note: 'Die Kachelbilder aktualisieren sich alle paar Sekunden. Eine Kamera anklicken zeigt sie groß mit Bewegtbild.',
  offlineMark: '!',
  offlineTitle: 'Beim letzten Check kam kein Bild',
  pictureText: 'Kamerabild',
  loading: 'Lädt …',
  noPicture: 'Zurzeit kein Bild',
  back: 'Alle Kameras',
  liveOn: 'Bewegtbild an',
  liveOff: 'Bewegtbild aus',
  liveOnTitle: 'Auf Einzelbilder umschalten (spart Bandbreite)',
  liveOffTitle: 'Bewegtbild einschalten',
  doorStation: (ext: string) => `Türsprechstelle · Nebenstelle ${ext}`,
  camera: 'Kamera',
  offlineLine: ' · lieferte beim letzten Check kein Bild',
} as const;

export const DOOR_TEXTS = {
  pictureText: 'Türkamera',
  badge: 'Tür',
  open: 'Tür öffnen',
  codeSent: 'Türcode gesendet',
  opening: 'Türöffner …',
  opened: 'Tür geöffnet',
  noOpener: 'Für diese Sprechstelle ist keine Türöffnung hinterlegt.',
  notYet: 'Türöffnung geht erst, wenn das Gespräch mit der Sprechstelle steht.',
  noAnswer: 'Sprechstelle antwortet nicht',
} as const;
