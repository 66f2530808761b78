import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api';
import { createDoorMessages, openDoor, type DoorOpenRequest } from './open-door';

type Answer = 'ok' | 404 | 500 | 'network';

async function press(r: Partial<DoorOpenRequest>, answer: Answer = 'ok') {
  const said: string[] = [];
  const sendDtmfCall = vi.fn();
  const intercomOpen = vi.fn(async () => {
    if (answer === 'ok') return {};
    if (answer === 'network') throw new TypeError('Failed to fetch');
    throw new ApiError('nope', answer);
  });
  await openDoor({ callId: 'c1', number: '120', standing: false, ...r }, { sendDtmfCall, intercomOpen, say: (t) => said.push(t) });
  return { said, dtmf: sendDtmfCall.mock.calls, requests: intercomOpen.mock.calls };
}

describe('openDoor', () => {
  it.each<[string, Partial<DoorOpenRequest>, Answer, string[][], string[][], string[]]>([
    // name, request, service answer, tones sent, requests, messages
    ['established with an open code: the code as tones, no request', { standing: true, openCode: '#9' }, 'ok', [['c1', '#9']], [], ['Türcode gesendet']],
    ['established without an open code: the request', { standing: true, openCode: null }, 'ok', [], [['120']], ['Türöffner …', 'Tür geöffnet']],
    ['ringing with an open code: the request', { standing: false, openCode: '#9' }, 'ok', [], [['120']], ['Türöffner …', 'Tür geöffnet']],
    ['404 while ringing', {}, 404, [], [['120']], ['Türöffner …', 'Türöffnung geht erst, wenn das Gespräch mit der Sprechstelle steht.']],
    ['404 while established', { standing: true }, 404, [], [['120']], ['Türöffner …', 'Für diese Sprechstelle ist keine Türöffnung hinterlegt.']],
    ['another error status', {}, 500, [], [['120']], ['Türöffner …', 'Sprechstelle antwortet nicht']],
    ['no answer at all', { standing: true }, 'network', [], [['120']], ['Türöffner …', 'Sprechstelle antwortet nicht']],
    ['no number', { number: '  ', standing: true, openCode: '#9' }, 'ok', [], [], []],
  ])('%s', async (_name, request, answer, dtmf, requests, said) => {
    expect(await press(request, answer)).toEqual({ dtmf, requests, said });
  });
});

describe('door opener messages', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('each message stays 5 seconds; a newer one replaces it and starts the 5 seconds again', () => {
    const m = createDoorMessages();
    const of = (id: string) => m.messages.get().get(id);
    m.say('c1', 'Türöffner …');
    m.say('c2', 'Türcode gesendet');
    vi.advanceTimersByTime(3_000);
    m.say('c1', 'Tür geöffnet');
    vi.advanceTimersByTime(2_000);
    expect([of('c1'), of('c2')]).toEqual(['Tür geöffnet', undefined]);
    vi.advanceTimersByTime(2_999);
    expect(of('c1')).toBe('Tür geöffnet');
    vi.advanceTimersByTime(1);
    expect(m.messages.get().size).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
  });
});
