import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api';
import type { FeedbackReport } from './api';
import { createFeedbackModel, DICTATION_FAILED, type DictationLibrary, type ReportPlace } from './feedback-store';

const PICTURE = 'data:image/jpeg;base64,/9j/AAAA';
const PLACE: ReportPlace = { version: '0.27.0', view: 'full', nav: 'hist', url: 'http://127.0.0.1:8080/', width: 1280, height: 800 };

function model(picture: string | null = PICTURE, answer: () => Promise<{ ticket_nr?: string | number | null }> = async () => ({ ticket_nr: 42 })) {
  const feedback = vi.fn<(r: FeedbackReport) => Promise<{ ticket_nr?: string | number | null }>>(answer);
  const m = createFeedbackModel({ feedback, place: () => PLACE }, picture);
  return { m, feedback, sent: () => feedback.mock.calls.at(-1)![0] };
}

describe('the feedback model', () => {
  it('a blank title sends nothing', async () => {
    const { m, feedback } = model();
    m.setTitle('   ');
    await m.send();
    expect(feedback).not.toHaveBeenCalled();
  });

  it('sends the trimmed report with the picture and the context, and keeps the ticket number', async () => {
    const { m, sent } = model();
    m.setType('feature');
    m.setTitle('  Rufliste nach Gruppe filtern ');
    m.setDescription(' Gruppe „Vertrieb“ ');
    await m.send();
    expect(sent()).toEqual({
      typ: 'feature',
      titel: 'Rufliste nach Gruppe filtern',
      beschreibung: 'Gruppe „Vertrieb“',
      screenshot: PICTURE,
      context: { surface: 'tavrin', version: '0.27.0', view: 'full', nav: 'hist', url: 'http://127.0.0.1:8080/', viewport: '1280×800' },
    });
    expect(m.state.get().sent).toEqual({ ticket: '42' });
  });

  it.each([
    ['unticked', PICTURE, false],
    ['not taken', null, true],
  ])('a picture %s is sent as null', async (_, picture, attach) => {
    const { m, sent } = model(picture);
    m.setAttach(attach);
    m.setTitle('x');
    await m.send();
    expect(sent().screenshot).toBeNull();
  });

  it('an answer without a number still counts as filed', async () => {
    const { m } = model(PICTURE, async () => ({}));
    m.setTitle('x');
    await m.send();
    expect(m.state.get().sent).toEqual({ ticket: null });
  });

  it.each([
    [new ApiError('Der Screenshot ist zu groß (höchstens 8 MB).', 413), 'Der Screenshot ist zu groß (höchstens 8 MB).'],
    [new Error(''), 'Senden fehlgeschlagen'],
  ])('a failed send shows %s and keeps every input for another try', async (error, shown) => {
    const answers = [() => Promise.reject(error), async () => ({ ticket_nr: 7 })];
    const { m, feedback } = model(PICTURE, () => answers.shift()!());
    m.setTitle('Titel');
    m.setDescription('Text');
    await m.send();
    expect(m.state.get()).toMatchObject({ error: shown, sending: false, sent: null, titel: 'Titel', beschreibung: 'Text', attach: true });
    await m.send();
    expect(feedback).toHaveBeenCalledTimes(2);
    expect(m.state.get()).toMatchObject({ error: null, sent: { ticket: '7' } });
  });
});

/** A dictation library whose one session the test drives. */
function fakeDictation(available = true) {
  let options: Parameters<DictationLibrary['session']>[0] | null = null;
  const lib = {
    available: () => available,
    session: vi.fn((o: Parameters<DictationLibrary['session']>[0]) => {
      options = o;
      return true;
    }),
    stop: vi.fn(() => options?.onEnd?.()),
  };
  return { lib, session: () => options! };
}

describe('dictating the description', () => {
  it('the button shows only when the library loads and has an engine; a failed load is logged', async () => {
    const log = vi.fn();
    const boom = new Error('orv-dictate nicht ladbar');
    const cases: [() => Promise<DictationLibrary>, string][] = [
      [async () => fakeDictation(true).lib, 'ready'],
      [async () => fakeDictation(false).lib, 'none'],
      [() => Promise.reject(boom), 'none'],
    ];
    for (const [loadDictation, shown] of cases) {
      const m = createFeedbackModel({ feedback: vi.fn(), place: () => PLACE, loadDictation, log }, null);
      await m.openDictation();
      expect(m.state.get().dictation).toBe(shown);
    }
    expect(log.mock.calls).toEqual([[DICTATION_FAILED, boom]]);
  });

  it('a session writes the description, shows its errors, and stops on the button or when the dialog closes', async () => {
    const d = fakeDictation();
    const m = createFeedbackModel({ feedback: vi.fn(), place: () => PLACE, loadDictation: async () => d.lib }, null);
    await m.openDictation();
    m.setDescription('Getippt');
    m.toggleDictation();
    d.session().onStart!();
    expect(m.state.get().dictation).toBe('listening');
    expect(d.session().getValue()).toBe('Getippt');
    d.session().setValue('Getippt und gesprochen');
    d.session().onError!('Kein Mikrofon gefunden.');
    expect(m.state.get()).toMatchObject({ beschreibung: 'Getippt und gesprochen', error: 'Kein Mikrofon gefunden.' });
    m.toggleDictation();
    expect(d.lib.stop).toHaveBeenCalledTimes(1);
    expect(m.state.get().dictation).toBe('ready');
    m.close();
    expect(d.lib.stop).toHaveBeenCalledTimes(1);
    m.toggleDictation();
    d.session().onStart!();
    m.close();
    expect(d.lib.stop).toHaveBeenCalledTimes(2);
  });
});
