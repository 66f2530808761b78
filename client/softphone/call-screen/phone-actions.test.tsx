// The call card's consultation controls on the real softphone (with a
// scripted SIP library): which session gets which request, in which order.
import { fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CallCard } from '../call-card/CallCard';
import { CallTrace } from '../call-trace';
import { createSoftphone } from '../softphone';
import { FakeAudioElement } from '../testing/fake-audio';
import { FakeCallSession } from '../testing/fake-call-session';
import { fakeUserAgents } from '../testing/fake-user-agent';
import { phoneActions } from './phone-actions';

const account = { username: '101', password: 'pw', domain: 'demo.test', wssUrl: 'ws://127.0.0.1:5066/ws' };
const quiet = { info() {}, warn() {}, log() {} };

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

/** Ben's call is answered; then the user dials 23 for a consultation, which Ben's call is held for. */
async function consulting() {
  const uas = fakeUserAgents();
  const phone = createSoftphone({
    factory: uas.factory,
    stunServers: [],
    onIncoming: () => undefined,
    onEstablished: () => undefined,
    onEnded: () => undefined,
    trace: new CallTrace({}, () => 1),
    audioElement: () => new FakeAudioElement(),
    page: { win: new EventTarget(), doc: Object.assign(new EventTarget(), { visibilityState: 'visible' as const }), diag: {}, log: quiet },
    log: quiet,
  });
  const flush = () => vi.advanceTimersByTimeAsync(0);
  phone.update(true, account);
  await flush();
  uas.last().registererState('Registered');
  await flush();
  const ben = new FakeCallSession();
  uas.last().settings.delegate.onInvite({ session: ben, user: '102', name: 'Ben', line: '' });
  await phone.answerCall('c1');
  ben.to('Established');
  await flush();
  const consultId = await phone.call('23', '23');
  const consult = uas.last().sessions.at(-1)!.session;
  consult.to('Established');
  await flush();
  // One journal across both legs shows the order of the requests.
  const journal: string[] = [];
  for (const [name, s] of [['ben', ben], ['consult', consult]] as const) {
    const push = s.sent.push.bind(s.sent);
    s.sent.push = (...items: string[]) => {
      for (const i of items) journal.push(`${name} ${i}`);
      return push(...items);
    };
  }
  const actions = phoneActions(() => phone, { answeredFromUi: () => undefined });
  const show = () => {
    const calls = phone.getCalls().calls;
    const here = calls.find((c) => c.id === consultId)!;
    return render(<CallCard call={here} calls={calls} now={Date.now()} variant="panel" ops={actions} dial={() => undefined} />);
  };
  return { phone, ben, consult, consultId, journal, show, flush };
}

describe('consultation on the softphone', () => {
  it('the first call was put on hold by the consultation dial', async () => {
    const { phone, ben } = await consulting();
    expect(ben.sent).toContain('reinvite hold');
    expect(phone.getCalls().calls.map((c) => [c.id, c.state, c.held])).toEqual([
      ['c1', 'established', true],
      ['c2', 'established', false],
    ]);
  });

  it('"Zurück" ends the consultation and only then takes Ben back', async () => {
    const { journal, show, flush } = await consulting();
    show();
    fireEvent.click(screen.getByRole('button', { name: 'Zurück' }));
    await flush();
    expect(journal).toEqual(['consult bye', 'ben reinvite resume']);
  });

  it('"Tauschen" holds the consultation and resumes Ben', async () => {
    const { journal, show, flush } = await consulting();
    show();
    fireEvent.click(screen.getByRole('button', { name: 'Tauschen' }));
    await flush();
    expect(journal).toEqual(['consult reinvite hold', 'ben reinvite resume']);
  });
});
