import { describe, expect, it } from 'vitest';
import { setup } from './testing/engine-harness';
import { FakeCallSession } from './testing/fake-call-session';

describe('blind transfer', () => {
  async function established(t = setup()) {
    const c = t.incoming('101');
    c.s.to('Established');
    await t.settle();
    return { t, ...c };
  }

  it('sends REFER to the escaped number in the domain and one BYE after the first 2xx', async () => {
    const { t, s, id } = await established();
    await t.engine.transferCall(id, '*200', 'demo.test');
    s.notify('SIP/2.0 100 Trying\r\n');
    s.notify(undefined);
    expect(s.sent).toEqual(['refer sip:%2A200@demo.test']);
    s.notify('SIP/2.0 200 OK\r\n');
    s.notify('SIP/2.0 200 OK\r\n');
    await t.settle();
    expect(s.sent).toEqual(['refer sip:%2A200@demo.test', 'bye']);
  });

  it('a failed final report keeps the call', async () => {
    const { t, s, id } = await established();
    await t.engine.transferCall(id, '200', 'demo.test');
    s.notify('SIP/2.0 486 Busy Here');
    await t.settle();
    expect(s.sent).toEqual(['refer sip:200@demo.test']);
  });

  it.each([
    ['an unknown call', 'c99', '200', 'demo.test', 'kein aktives Gespräch'],
    ['nothing dialable', 'c1', 'abc', 'demo.test', 'NST/Nummer fehlt'],
    ['an address the library cannot parse', 'c1', '200', 'bad domain', 'ungültiges Ziel'],
  ])('refuses %s', async (_, id, target, domain, message) => {
    const { t, s } = await established();
    await expect(t.engine.transferCall(id, target, domain)).rejects.toThrow(message);
    expect(s.sent).toEqual([]);
  });

  it('refuses a call that is not established, also through the primary control', async () => {
    const t = setup();
    const { s, id } = t.incoming();
    await expect(t.engine.transferCall(id, '200', 'demo.test')).rejects.toThrow('kein aktives Gespräch');
    await expect(setup().engine.transfer('200', 'demo.test')).rejects.toThrow('kein aktives Gespräch');
    expect(s.sent).toEqual([]);
  });

  it('a refused REFER reaches the caller; a failing BYE after success is only logged', async () => {
    const refused = await established();
    refused.s.failRefer = '603 Declined';
    await expect(refused.t.engine.transfer('200', 'demo.test')).rejects.toThrow('603 Declined');

    const { t, s, id } = await established();
    await t.engine.transferCall(id, '200', 'demo.test');
    s.bye = () => Promise.reject(new Error('dialog gone'));
    s.notify('SIP/2.0 200 OK');
    await t.settle();
    expect(t.warnings).toEqual([['[SIP] BYE after transfer failed', id, new Error('dialog gone')]]);
  });
});

describe('attended transfer', () => {
  /** A held first call and an established consultation call. */
  async function consulting() {
    const t = setup();
    const held = t.incoming('101');
    held.s.to('Established');
    await t.settle();
    const consult = t.outgoing('102');
    consult.s.to('Established');
    await t.settle();
    held.s.sent.length = 0;
    return { t, held, consult };
  }

  it('refers the held party to the consultation dialog and ends both legs after the first 2xx', async () => {
    const { t, held, consult } = await consulting();
    await t.engine.attendedTransfer(held.id, consult.id);
    expect(held.s.sent).toEqual(['refer replaces']);
    expect(held.s.referredTo).toBe(consult.s);
    held.s.notify('SIP/2.0 180 Ringing');
    expect(consult.s.sent).toEqual([]);
    held.s.notify('SIP/2.0 200 OK');
    held.s.notify('SIP/2.0 200 OK');
    await t.settle();
    expect([held.s.sent, consult.s.sent]).toEqual([['refer replaces', 'bye'], ['bye']]);
  });

  it('does not send BYE on a leg the far end has already ended', async () => {
    const { t, held, consult } = await consulting();
    await t.engine.attendedTransfer(held.id, consult.id);
    consult.s.to('Terminated');
    held.s.notify('SIP/2.0 200 OK');
    await t.settle();
    expect([held.s.sent, consult.s.sent]).toEqual([['refer replaces', 'bye'], []]);
  });

  it.each([
    ['a missing call', 'c9', 'Gespräche fehlen'],
    ['a consultation call not yet answered', 'ringing', 'Zielgespräch nicht verbunden'],
  ])('refuses %s', async (_, which, message) => {
    const { t, held } = await consulting();
    const consultId = which === 'ringing' ? t.outgoing('103').id : which;
    await expect(t.engine.attendedTransfer(held.id, consultId)).rejects.toThrow(message);
    expect(held.s.sent).toEqual([]);
  });
});

describe('the other ends of a transfer', () => {
  it('transferred by the far end: the REFER\'s target is called as a new outgoing call; the old call ends with the BYE it gets', async () => {
    const t = setup();
    const old = t.incoming('101', 'Anna');
    old.s.to('Established');
    await t.settle();
    const next = old.s.transferredTo('sip:100@demo.test', '100', 'Zentrale');
    await t.settle();
    expect(next.sent).toEqual(['invite']);
    const placed = t.engine.getSnapshot().calls.find((c) => c.direction === 'out');
    expect(placed).toMatchObject({ state: 'establishing', peer: { user: '100', name: 'Zentrale' } });
    next.to('Established');
    old.s.to('Terminated');
    await t.settle();
    expect(t.engine.getSnapshot().calls).toMatchObject([{ id: placed!.id, direction: 'out', state: 'established', held: false }]);
    expect(t.events.onEnded).not.toHaveBeenCalled();
  });

  it('an INVITE replacing our call takes that call over: same card, new party, no ringing; the replaced dialog is ended once the new one stands', async () => {
    const t = setup();
    const old = t.incoming('101', 'Anna');
    old.s.dialog = { callId: 'abc', localTag: 'mine', remoteTag: 'theirs' };
    old.s.to('Established');
    await t.settle();
    t.events.onIncoming.mockClear();
    const s = new FakeCallSession();
    const id = t.engine.addIncoming(s, { user: '102', name: 'Ben', replaces: { callId: 'abc', localTag: 'mine', remoteTag: 'theirs' } });
    expect(id).toBe(old.id);
    expect(t.events.onIncoming).not.toHaveBeenCalled();
    expect(s.sent).toEqual(['accept']);
    expect(t.engine.getSnapshot().calls).toMatchObject([{ id, state: 'established', peer: { user: '102', name: 'Ben' } }]);
    s.to('Establishing');
    await t.settle();
    expect(old.s.sent).toEqual([]);
    s.to('Established');
    await t.settle();
    expect(old.s.sent).toEqual(['bye']);
    old.s.to('Terminated');
    expect(t.engine.getSnapshot().calls).toMatchObject([{ id, state: 'established', peer: { user: '102' } }]);
    s.to('Terminated');
    expect(t.engine.getSnapshot().calls).toEqual([]);
    expect(t.events.onEnded).toHaveBeenCalledExactlyOnceWith({ id });
  });

  it('an INVITE replacing a dialog we do not have is refused with 481', () => {
    const t = setup();
    const s = new FakeCallSession();
    expect(t.engine.addIncoming(s, { user: '102', replaces: { callId: 'zzz', localTag: 'a', remoteTag: 'b' } })).toBe('');
    expect(s.sent).toEqual(['reject 481']);
    expect(t.engine.getSnapshot().calls).toEqual([]);
  });
});
