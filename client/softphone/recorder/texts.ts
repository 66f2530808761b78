// The texts of the call recording: the consent dialog and the refusal banner.
export const RECORDER_TEXTS = {
  consentTitle: 'Gespräch aufzeichnen',
  consentText:
    'Ein Mitschnitt ist nur zulässig, wenn alle Gesprächsteilnehmer davon wissen und einverstanden sind. Sage es deinem Gegenüber, bevor du startest.',
  consentCheck: 'Ich habe den Gesprächspartner über den Mitschnitt informiert und bestätige das hiermit.',
  record: 'Aufnahme',
  stopRecording: 'Stopp',
  cancel: 'Abbrechen',
  start: 'Aufzeichnung starten',
  notPossible: 'Aufzeichnung nicht möglich: dieses Gespräch läuft nicht über das Tavrin.',
  noAudioContext: '[wav] kein AudioContext',
  trackFailed: '[wav] Track konnte nicht eingebunden werden',
} as const;
