// Tones and audio devices of the softphone: what the rest of the client uses.
export { createTones, tones, type Tones, type TonesEnv } from './tones';
export {
  applyCallOutput,
  AUDIO_IN_KEY,
  AUDIO_OUT_KEY,
  AUDIO_RING_KEY,
  chooseCallOutput,
  microphoneConstraint,
  registerCallAudioElement,
  RINGTONE_INTERN_KEY,
  RINGTONE_KEY,
  type OutputElement,
  type RingtoneKind,
} from './audio-settings';
export { canRouteRingOutput, type AudioContextConstructor, type AudioContextLike } from './audio-graph';
export { KEY_TONE, MELODIES, RING_ENVELOPE, RINGBACK, type Melody, type MelodyTone } from './melodies';
export { AudioSettingsSection, RingtoneTable, type AudioSettingsSectionProps } from './AudioSettingsSection';
