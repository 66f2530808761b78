import { describe, expect, it } from 'vitest';
import { assessAudio, audioSample, type AudioSample } from './audio-quality';

const s = (at: number, received: number, sent: number, farLossFraction: number | null = null): AudioSample => ({ at, received, sent, farLossFraction });

describe('assessAudio', () => {
  it.each<[string, AudioSample | undefined, AudioSample, ReturnType<typeof assessAudio>]>([
    ['the first sample only stores', undefined, s(0, 0, 500), null],
    ['too short an interval gives no rate', s(0, 0, 0), s(500, 0, 500), null],
    ['nothing arrives while we send', s(0, 100, 100), s(3000, 100, 250), { rxRate: 0, txRate: 50, farLoss: null, warn: 'kein Ton empfangen' }],
    ['silence both ways is no warning', s(0, 100, 100), s(3000, 100, 100), { rxRate: 0, txRate: 0, farLoss: null, warn: null }],
    ['the far end loses packets', s(0, 0, 0), s(3000, 150, 150, 0.12), { rxRate: 50, txRate: 50, farLoss: 12, warn: 'Gegenseite verliert 12%' }],
    ['5 % loss is still fine', s(0, 0, 0), s(3000, 150, 150, 0.05), { rxRate: 50, txRate: 50, farLoss: 5, warn: null }],
    ['no audio wins over loss', s(0, 0, 0), s(3000, 0, 150, 0.5), { rxRate: 0, txRate: 50, farLoss: 50, warn: 'kein Ton empfangen' }],
    ['counters that restart never give negative rates', s(0, 900, 900), s(3000, 10, 10), { rxRate: 0, txRate: 0, farLoss: null, warn: null }],
  ])('%s', (_, prev, cur, media) => {
    expect(assessAudio(prev, cur)).toEqual(media);
  });
});

describe('audioSample', () => {
  it('reads the audio entries and ignores video', () => {
    const report = [
      { type: 'inbound-rtp', kind: 'video', packetsReceived: 999 },
      { type: 'inbound-rtp', kind: 'audio', packetsReceived: 120 },
      { type: 'outbound-rtp', kind: 'audio', packetsSent: 130 },
      { type: 'remote-inbound-rtp', kind: 'audio', fractionLost: 0.02 },
      { type: 'candidate-pair' },
    ];
    expect(audioSample(report, 42)).toEqual({ at: 42, received: 120, sent: 130, farLossFraction: 0.02 });
    expect(audioSample([], 1)).toEqual({ at: 1, received: 0, sent: 0, farLossFraction: null });
  });
});
