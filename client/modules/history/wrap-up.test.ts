import { describe, expect, it, vi } from 'vitest';
import { createWrapUp, nextPhase, noteResult, type WrapUpDeps, type WrapUpEvent, type WrapUpPhase } from './wrap-up';

const input = {
  wav: new Blob(['RIFF']),
  record: { interaction_uuid: 'u-1', started_at: '2026-03-10T10:00:00.000Z', direction: 'in' as const },
  number: '+4930123',
  seconds: 75,
};

function deps(over: Partial<WrapUpDeps> = {}) {
  return {
    createInteraction: vi.fn(async () => ({ id: 17 })),
    uploadRecording: vi.fn(async () => undefined),
    note: vi.fn(async () => ({ summary: 'Angebot senden', transcript: 'Hallo', action_items: ['Angebot'], ai_meta: { outcome: 'ok' } })),
    transcribe: vi.fn(async () => ({ text: 'Wortlaut' })),
    toBrenna: vi.fn(async () => ({ available: true, status: 201 })),
    reload: vi.fn(),
    ...over,
  } satisfies WrapUpDeps;
}

describe('wrap-up transitions', () => {
  it.each<[WrapUpPhase, WrapUpEvent, WrapUpPhase | null]>([
    ['uploading', 'stored', 'decide'],
    ['uploading', 'summarize', null],
    ['decide', 'summarize', 'summarizing'],
    ['decide', 'transcribe', 'transcribing'],
    ['summarizing', 'answered', 'done'],
    ['transcribing', 'failed', 'error'],
    ['done', 'summarize', 'summarizing'],
    ['error', 'summarize', 'summarizing'],
    ['done', 'transcribe', null],
    ['decide', 'close', 'closed'],
    ['closed', 'failed', null],
  ])('%s + %s → %s', (phase, event, next) => {
    expect(nextPhase(phase, event)).toBe(next);
  });
});

describe('wrap-up', () => {
  it('stores the call, then summarises it and reloads the list', async () => {
    const d = deps();
    const w = createWrapUp(input, d);
    await w.begin();
    expect(d.createInteraction).toHaveBeenCalledWith({ direction: 'in', phone: '+4930123', started_at: input.record.started_at, duration_sec: 75, interaction_uuid: 'u-1' });
    expect(d.uploadRecording).toHaveBeenCalledWith('u-1', input.wav);
    expect(w.get()).toMatchObject({ phase: 'decide', id: 17 });
    await w.summarize();
    expect(d.note).toHaveBeenCalledWith(17);
    expect(w.get()).toMatchObject({ phase: 'done', result: { summary: 'Angebot senden', transcript: 'Hallo', meta: { outcome: 'ok' } } });
    expect(d.reload).toHaveBeenCalledTimes(2);
    await w.again();
    expect(d.note).toHaveBeenCalledTimes(2);
    expect(d.reload).toHaveBeenCalledTimes(2);
  });

  it('"Nur Transkript" keeps the transcript only', async () => {
    const w = createWrapUp(input, deps());
    await w.begin();
    await w.transcribeOnly();
    expect(w.get()).toMatchObject({ phase: 'done', result: { transcript: 'Wortlaut', summary: null } });
  });

  it('a failed upload keeps the id; "Erneut versuchen" summarises it without storing the call again', async () => {
    const d = deps({ uploadRecording: vi.fn().mockRejectedValueOnce(new Error('413')) });
    const w = createWrapUp(input, d);
    await w.begin();
    expect(w.get()).toMatchObject({ phase: 'error', id: 17, error: '413' });
    await w.begin();
    await w.retry();
    expect(d.createInteraction).toHaveBeenCalledTimes(1);
    expect(w.get()).toMatchObject({ phase: 'done', id: 17, error: null });
  });

  it('without an id "Erneut versuchen" does nothing; a note failure without message reads as the default', async () => {
    const w = createWrapUp(input, deps({ createInteraction: vi.fn().mockRejectedValue(new Error('')) }));
    await w.begin();
    expect(w.get()).toMatchObject({ phase: 'error', id: null, error: 'Die KI-Notiz konnte nicht erstellt werden.' });
    await w.retry();
    expect(w.get().phase).toBe('error');
  });

  it.each<[string, Partial<WrapUpDeps>, string]>([
    ['handed over', {}, 'In brenna übernommen.'],
    ['not available', { toBrenna: async () => ({ available: false }) }, 'Übernahme fehlgeschlagen'],
    ['request failed', { toBrenna: () => Promise.reject(new Error('Zeitüberschreitung')) }, 'Zeitüberschreitung'],
  ])('hand-over: %s', async (_, over, text) => {
    const w = createWrapUp(input, deps(over));
    await w.begin();
    await w.toBrenna();
    expect(w.get().brenna).toBe(text);
  });

  it('reads action items as strings or objects', () => {
    expect(noteResult({ actionItems: ['Rückruf', { text: 'Termin', type: 'appointment', owner: 'kunde', due: '2026-03-12', confidence: 0.4 }] }).actionItems).toEqual([
      { title: 'Rückruf', type: 'task', owner: 'wir', due: null, confidence: null, suggestedTarget: 'none' },
      { title: 'Termin', type: 'appointment', owner: 'kunde', due: '2026-03-12', confidence: 0.4, suggestedTarget: 'none' },
    ]);
  });
});
