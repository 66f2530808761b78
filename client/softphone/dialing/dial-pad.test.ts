import { AsYouType } from 'libphonenumber-js';
import { describe, expect, it } from 'vitest';
import { dialledNumber } from '../dial-number';
import { fakeAudio } from '../tones/testing/fake-audio-context';
import { createPadTone, displayText, padDial, padHint, padKeyAction, type Colleague } from './dial-pad';

const colleagues: Colleague[] = [
  { ext: '23', display_extension: null, name: 'Lena Brandt' },
  { ext: '140', display_extension: '4140', name: 'Tomas Ried' },
];

describe('what the pad dials', () => {
  it.each([
    // typed, anonymous, handed to the dial action, what goes on the wire
    ['0681123456', true, { number: '0681123456', name: '0681123456' }, '*310681123456'],
    ['23', true, { number: '23', name: 'Lena Brandt' }, '23'],
    ['4140', false, { number: '4140', name: 'Tomas Ried' }, '4140'],
    ['77', false, { number: '77', name: '77' }, '77'],
    ['681123456', false, { number: '0681123456', name: '681123456' }, '0681123456'],
    ['0681-12 34 56 abc', false, { number: '0681123456', name: '0681-12 34 56 abc' }, '0681123456'],
    ['+49 681 123456', false, { number: '+49681123456', name: '+49 681 123456' }, '0681123456'],
    ['*21#', false, { number: '*21#', name: '*21#' }, '*21#'],
    ['0049301', false, { number: '0049301', name: '0049301' }, '0049301'],
    // Nothing dialable left: the text goes to the dial action as typed.
    ['abc', false, { number: 'abc', name: 'abc' }, ''],
  ])('%s (anonymous %s)', (typed, clir, expected, wire) => {
    const dial = padDial(typed, colleagues, clir);
    expect(dial).toEqual({ ...expected, clir });
    expect(dialledNumber({ number: dial!.number, clir: dial!.clir })).toBe(wire);
  });

  it('dials nothing while nothing is typed', () => {
    expect(padDial('', colleagues, true)).toBeNull();
  });
});

describe('the line under the display', () => {
  it.each([
    ['23', { kind: 'internal', digits: '23', name: 'Lena Brandt' }],
    ['4140', { kind: 'internal', digits: '4140', name: 'Tomas Ried' }],
    ['99', { kind: 'internal', digits: '99', name: null }],
    ['68112', { kind: 'dials', number: '068112' }],
    ['12345', { kind: 'dials', number: '012345' }],
    ['0681 12', { kind: 'dials', number: '068112' }],
    ['068112', { kind: 'none' }],
    ['+49681', { kind: 'none' }],
    ['5', { kind: 'dials', number: '05' }],
    ['', { kind: 'none' }],
  ])('%s', (typed, hint) => {
    expect(padHint(typed, colleagues)).toEqual(hint);
  });
});

describe('the display', () => {
  const format = (t: string) => new AsYouType('DE').input(t);
  it.each([
    ['0681123456', '0681 123456'],
    ['+49681123456', '+49 681 123456'],
    ['23', '23'],
    ['*310681123456', '*310681123456'],
    ['12#', '12#'],
  ])('%s shows as %s', (typed, shown) => {
    expect(displayText(typed, format)).toBe(shown);
  });

  it('shows the text as typed before the formatter loads or when it fails', () => {
    expect(displayText('0681123456')).toBe('0681123456');
    expect(
      displayText('0681123456', () => {
        throw new Error('no metadata');
      }),
    ).toBe('0681123456');
  });
});

describe('keyboard', () => {
  const key = (k: string, extra: Partial<{ metaKey: boolean; ctrlKey: boolean; altKey: boolean; target: EventTarget | null }> = {}) => ({
    key: k,
    metaKey: false,
    ctrlKey: false,
    altKey: false,
    target: document.body,
    ...extra,
  });
  const input = document.createElement('input');
  const area = document.createElement('textarea');

  it.each([
    [key('7'), { kind: 'append', key: '7' }],
    [key('+'), { kind: 'append', key: '+' }],
    [key('*'), { kind: 'append', key: '*' }],
    [key('#'), { kind: 'append', key: '#' }],
    [key('Backspace'), { kind: 'backspace' }],
    [key('Enter'), { kind: 'dial' }],
    [key('Escape'), { kind: 'clear' }],
    [key('a'), null],
    [key('7', { target: input }), null],
    [key('Backspace', { target: area }), null],
    [key('7', { ctrlKey: true }), null],
    [key('Enter', { metaKey: true }), null],
    [key('#', { altKey: true }), null],
  ])('%o', (e, action) => {
    expect(padKeyAction(e)).toEqual(action);
  });
});

describe('dial-pad tone', () => {
  it.each([
    ['5', [770, 1336]],
    ['+', [941, 1336]],
    ['#', [941, 1477]],
  ])('%s plays %o, fading out at 80 ms and stopping at 85 ms', (k, pair) => {
    const { AudioContext, contexts } = fakeAudio({ now: 2 });
    createPadTone(AudioContext).play(k);
    const ctx = contexts[0]!;
    expect(ctx.oscillators.map((o) => o.frequency.value)).toEqual(pair);
    expect(ctx.gains).toHaveLength(1);
    const gain = ctx.gains[0]!;
    for (const o of ctx.oscillators) {
      expect(ctx.gainOf(o)).toBe(gain);
      expect([o.type, o.startAt, o.stopAt]).toEqual(['sine', 2, 2.085]);
    }
    expect(gain.gain.events).toEqual([
      ['set', 0.18, 2],
      ['exp', 0.001, 2.08],
    ]);
    expect(gain.outputs).toEqual([ctx.destination]);
  });

  it('plays nothing for a key the pad does not have, and reuses one context', () => {
    const { AudioContext, contexts } = fakeAudio({ state: 'suspended' });
    const tone = createPadTone(AudioContext);
    tone.play('x');
    expect(contexts).toHaveLength(0);
    tone.play('1');
    tone.play('2');
    expect(contexts).toHaveLength(1);
    expect(contexts[0]!.oscillators).toHaveLength(4);
    expect(contexts[0]!.resumes).toBeGreaterThan(0);
  });
});
