import { describe, expect, it, vi } from 'vitest';
import type { CallInfo } from '../call-table';
import {
  callName,
  cardKind,
  CallCardModel,
  consultHint,
  contentSizeOf,
  menuEntries,
  statusText,
  tilesFor,
  type CardKind,
  type Tile,
} from './call-card';
import { callInfo, recordingOps } from './testing/card-fixtures';

const call = (more: Partial<CallInfo> = {}) => callInfo({ peer: { user: '0301234567', name: '' }, ...more });

describe('what the card says about its call', () => {
  const now = 1_000_000;
  it.each([
    ['an outgoing call being set up', call({ direction: 'out', state: 'establishing' }), 'wählt…'],
    ['an incoming call that rings', call({ state: 'ringing' }), 'Eingehender Anruf'],
    ['an outgoing call that rings at the far end', call({ direction: 'out', state: 'ringing' }), 'klingelt…'],
    ['a held call', call({ held: true, startedAt: now - 5000 }), 'gehalten'],
    ['a running call', call({ startedAt: now - 65_000 }), '01:05'],
    ['a call past the hour keeps counting minutes', call({ startedAt: now - 3_725_000 }), '62:05'],
    ['an established call without a start time', call({ startedAt: null }), '00:00'],
  ])('%s: %s', (_what, c, text) => {
    expect(statusText(c, now)).toBe(text);
  });

  it.each([
    ['the address book wins', { user: '0301234567', name: 'Display' }, () => 'Adressbuch', 'Adressbuch'],
    ['then the display name', { user: '0301234567', name: 'Display' }, () => '', 'Display'],
    ['then the number', { user: '0301234567', name: '' }, undefined, '0301234567'],
    ['else unknown', { user: '', name: '' }, () => 'never asked', 'Unbekannt'],
  ])('name: %s', (_what, peer, names, expected) => {
    expect(callName(call({ peer }), names)).toBe(expected);
  });
});

describe('the kind of card', () => {
  const held = call({ id: 'h', held: true });
  it.each<[string, CallInfo, CallInfo[], CardKind]>([
    ['a ringing call', call({ state: 'ringing' }), [], 'incoming'],
    ['a ringing call while another is held', call({ state: 'ringing' }), [held], 'incoming'],
    ['a running call alone', call(), [], 'established'],
    ['a call being dialled alone', call({ direction: 'out', state: 'establishing' }), [], 'established'],
    ['a held call', held, [call({ id: 'x' })], 'held'],
    ['a call being dialled while another is held', call({ direction: 'out', state: 'establishing' }), [held], 'consultation'],
    ['a far end that rings while another is held', call({ direction: 'out', state: 'ringing' }), [held], 'consultation'],
    ['a running call while another is held', call(), [held], 'consultation'],
    ['an answered incoming call still setting up', call({ state: 'establishing' }), [held], 'established'],
  ])('%s', (_what, c, others, kind) => {
    expect(cardKind(c, [c, ...others])).toBe(kind);
  });
});

describe('tiles per kind', () => {
  const show = (tiles: Tile[]) => tiles.map((t) => `${t.id}${t.enabled ? '' : t.soon ? ':bald' : ':off'}`).join(' ');
  const panel = { bubble: false, doorPicture: false };
  it.each<[string, CardKind, CallInfo, { bubble: boolean; doorPicture: boolean }, string]>([
    ['incoming', 'incoming', call({ state: 'ringing' }), panel, 'umleiten:bald voicemail video:off akte kontakt extras:bald'],
    ['incoming door call in the bubble', 'incoming', call({ state: 'ringing' }), { bubble: true, doorPicture: true }, 'umleiten:bald voicemail video extras:bald'],
    ['established', 'established', call(), panel, 'rueckfrage weiterleiten halten ziffern aufnahme video:off akte kontakt extras'],
    [
      'dialling: nothing that needs a connected call',
      'established',
      call({ direction: 'out', state: 'establishing' }),
      panel,
      'rueckfrage:off weiterleiten:off halten:off ziffern:off aufnahme:off video:off akte kontakt extras',
    ],
    ['held', 'held', call({ held: true }), panel, 'rueckfrage weiterleiten akte kontakt'],
    ['consultation, connected', 'consultation', call(), { bubble: true, doorPicture: false }, 'tauschen verbinden zurueck ziffern'],
    ['consultation, still dialling', 'consultation', call({ direction: 'out', state: 'ringing' }), panel, 'tauschen verbinden:off zurueck ziffern:off akte kontakt'],
  ])('%s', (_what, kind, c, o, expected) => {
    expect(show(tilesFor(kind, c, o))).toBe(expected);
  });

  it('"Parken" needs a connected call; conference and AI note come later', () => {
    expect(menuEntries(call())).toEqual([
      { id: 'parken', enabled: true },
      { id: 'konferenz', enabled: false, soon: true },
      { id: 'kiNotiz', enabled: false, soon: true },
    ]);
    expect(menuEntries(call({ direction: 'out', state: 'ringing' }))[0]).toEqual({ id: 'parken', enabled: false });
  });

  it.each([
    ['Bea', 'Rückfrage bei Max — Verbinden schaltet Bea durch, Tauschen wechselt zu Bea, Zurück legt hier auf und holt Bea zurück.'],
    ['', 'Rückfrage bei Max — Verbinden schaltet den Anrufer durch, Tauschen wechselt zu den Anrufer, Zurück legt hier auf und holt den Anrufer zurück.'],
    [null, 'Rückfrage bei Max — Verbinden schaltet den Anrufer durch, Tauschen wechselt zu den Anrufer, Zurück legt hier auf und holt den Anrufer zurück.'],
  ])('consultation hint with held name %j', (heldName, text) => {
    expect(consultHint('Max', heldName)).toBe(text);
  });
});

describe('forms on a card', () => {
  const model = (ops = recordingOps(), dial = vi.fn()) => ({ m: new CallCardModel('c2', { ops, dial }), ops, dial });

  it('opening a form closes the others; opening it again closes it', () => {
    const { m } = model();
    m.toggleForm('keypad');
    m.toggleForm('extras');
    expect(m.state.get().form).toBe('extras');
    m.toggleForm('blind');
    expect(m.state.get().form).toBe('blind');
    m.toggleForm('consult');
    expect(m.state.get().form).toBe('consult');
    m.toggleForm('consult');
    expect(m.state.get().form).toBeNull();
  });

  it('the keypad sends each key on this call and echoes the last 24', () => {
    const { m, ops } = model();
    m.toggleForm('keypad');
    const keys = '1234567890*#1234567890*#12';
    for (const k of keys) m.key(k);
    expect(ops.log).toHaveLength(26);
    expect(ops.log[0]).toBe('dtmf c2 1');
    expect(m.state.get().echo).toBe(keys.slice(-24));
    expect(m.state.get().echo).toHaveLength(24);
  });

  it('"Parken" sends *3 and closes the menu', () => {
    const { m, ops } = model();
    m.toggleForm('extras');
    m.park();
    expect(ops.log).toEqual(['dtmf c2 *3']);
    expect(m.state.get().form).toBeNull();
  });

  it.each([
    [{ form: null, door: 'off' }, 'normal'],
    [{ form: 'keypad', door: 'off' }, 'tall'],
    [{ form: 'blind', door: 'off' }, 'tall'],
    [{ form: 'consult', door: 'off' }, 'tall'],
    [{ form: 'extras', door: 'off' }, 'tall'],
    [{ form: null, door: 'preview' }, 'tall'],
    [{ form: 'keypad', door: 'large' }, 'video'],
    [{ form: null, door: 'large' }, 'video'],
  ] as const)('bubble room for %j is %s', (s, size) => {
    expect(contentSizeOf(s)).toBe(size);
  });

  it('a door call opens the large picture once when asked to, a preview otherwise', () => {
    const { m } = model();
    m.doorAvailable({ incoming: true, autoBig: true });
    expect(m.state.get().door).toBe('large');
    m.toggleVideo();
    expect(m.state.get().door).toBe('off');
    m.doorAvailable({ incoming: true, autoBig: true });
    expect(m.state.get().door).toBe('preview');
    m.toggleLarge();
    expect(m.contentSize()).toBe('video');

    const plain = model().m;
    plain.doorAvailable({ incoming: true, autoBig: false });
    expect(plain.contentSize()).toBe('tall');
  });
});

describe('transfer form', () => {
  it('"Weiterleiten" hands this call to the target; "Rückfrage" dials it as a new call', async () => {
    const ops = recordingOps();
    const dial = vi.fn();
    const m = new CallCardModel('c1', { ops, dial });
    m.toggleForm('blind');
    m.setTarget(' 23 ');
    await m.submitTransfer();
    expect(ops.log).toEqual(['transfer c1 23']);
    expect(dial).not.toHaveBeenCalled();
    expect(m.state.get()).toMatchObject({ form: null, target: '', error: null });

    m.toggleForm('consult');
    m.appendTarget('2');
    m.appendTarget('4');
    await m.submitTransfer();
    expect(dial).toHaveBeenCalledWith({ name: '24', number: '24' });
    expect(ops.log).toEqual(['transfer c1 23']);
    expect(m.state.get().form).toBeNull();
  });

  it('an empty target submits nothing', async () => {
    const ops = recordingOps();
    const m = new CallCardModel('c1', { ops, dial: vi.fn() });
    m.toggleForm('blind');
    m.setTarget('   ');
    expect(m.canSubmit()).toBe(false);
    await m.submitTransfer();
    expect(ops.log).toEqual([]);
  });

  it.each([
    ['the error text', new Error('NST/Nummer fehlt'), 'NST/Nummer fehlt'],
    ['the default without a message', new Error(''), 'Übergabe fehlgeschlagen'],
    ['the default for a bare value', {}, 'Übergabe fehlgeschlagen'],
  ])('a failed transfer keeps the form open and shows %s until the next action', async (_what, error, text) => {
    const ops = recordingOps();
    ops.transfer = () => Promise.reject(error);
    const m = new CallCardModel('c1', { ops, dial: vi.fn() });
    m.toggleForm('blind');
    m.setTarget('23');
    await m.submitTransfer();
    expect(m.state.get()).toMatchObject({ form: 'blind', busy: false, error: text });
    m.setTarget('24');
    expect(m.state.get().error).toBe(text);
    m.acted();
    expect(m.state.get().error).toBeNull();
  });

  it('one transfer at a time: the button is off while it runs', async () => {
    let finish: () => void = () => undefined;
    const ops = recordingOps();
    ops.transfer = vi.fn(() => new Promise<void>((r) => (finish = r)));
    const m = new CallCardModel('c1', { ops, dial: vi.fn() });
    m.toggleForm('blind');
    m.setTarget('23');
    const first = m.submitTransfer();
    expect(m.state.get().busy).toBe(true);
    expect(m.canSubmit()).toBe(false);
    await m.submitTransfer();
    m.toggleForm('keypad');
    expect(m.state.get().form).toBe('blind');
    finish();
    await first;
    expect(ops.transfer).toHaveBeenCalledTimes(1);
    expect(m.state.get().busy).toBe(false);
  });
});

describe('consultation', () => {
  it('"Zurück" hangs up here first, then takes the held call back', async () => {
    const log: string[] = [];
    const ops = recordingOps(log);
    let hungUp: () => void = () => undefined;
    ops.hangup = (id) => {
      log.push(`hangup ${id}`);
      return new Promise<void>((r) => (hungUp = r));
    };
    const m = new CallCardModel('c2', { ops, dial: vi.fn() });
    const back = m.back('c1');
    await Promise.resolve();
    expect(log).toEqual(['hangup c2']);
    hungUp();
    expect(await back).toBe(true);
    expect(log).toEqual(['hangup c2', 'resume c1']);
  });

  it('"Verbinden" connects the held call to this one; "Tauschen" switches to the held call', async () => {
    const ops = recordingOps();
    const m = new CallCardModel('c2', { ops, dial: vi.fn() });
    await m.connect('c1');
    await m.swap('c1');
    expect(ops.log).toEqual(['connect c1 c2', 'switchTo c1']);
  });

  it.each([
    ['Zurück', 'resume', (m: CallCardModel) => m.back('c1'), 'Zurück fehlgeschlagen'],
    ['Verbinden', 'connect', (m: CallCardModel) => m.connect('c1'), 'Vermitteln fehlgeschlagen'],
  ] as const)('"%s" without an error text shows its own', async (_what, op, act, text) => {
    const ops = recordingOps();
    ops[op] = () => Promise.reject(new Error(''));
    const m = new CallCardModel('c2', { ops, dial: vi.fn() });
    expect(await act(m)).toBe(false);
    expect(m.state.get().error).toBe(text);
  });

  it('an error with a message shows the message', async () => {
    const ops = recordingOps();
    ops.connect = () => Promise.reject(new Error('Zielgespräch nicht verbunden'));
    const m = new CallCardModel('c2', { ops, dial: vi.fn() });
    await m.connect('c1');
    expect(m.state.get().error).toBe('Zielgespräch nicht verbunden');
    await m.swap('c1');
    expect(m.state.get().error).toBeNull();
  });
});
