import { fireEvent, render, screen } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { createDictationStore, type DictationDeps, type RecognitionLike } from './dictation-store';
import { DictationPanel } from './DictationView';
import { T } from './texts';

class Recognition implements RecognitionLike {
  lang = '';
  continuous = false;
  interimResults = false;
  onresult: RecognitionLike['onresult'] = null;
  onerror: RecognitionLike['onerror'] = null;
  onend: RecognitionLike['onend'] = null;
  start = vi.fn();
  stop() {
    this.onend?.();
  }
}

function panel(over: Partial<DictationDeps> = {}) {
  const deps: DictationDeps = {
    Recognition,
    media: null,
    transcribe: vi.fn(),
    polish: vi.fn(async () => ({ text: 'Besser.' })),
    clipboard: vi.fn(async () => undefined),
    copyFallback: vi.fn(() => false),
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
    ...over,
  };
  const store = createDictationStore(deps);
  render(<DictationPanel store={store} />);
  return { store, deps };
}

describe('DictationPanel', () => {
  it('without recognition and recording it only says that dictation is impossible here', () => {
    panel({ Recognition: null, media: null });
    expect(screen.getByText(T.unsupported)).toBeTruthy();
    expect(screen.queryByRole('textbox')).toBeNull();
  });

  it('Space starts and stops outside the text field but types inside it; Ctrl+Enter copies from inside the field', async () => {
    const { store, deps } = panel();
    fireEvent.keyDown(document.body, { key: ' ' });
    expect(store.state.get().listening).toBe('device');
    expect(screen.getByRole('button', { name: T.recordStop })).toBeTruthy();
    expect((screen.getByRole('textbox') as HTMLTextAreaElement).placeholder).toBe(T.placeholderLive);
    fireEvent.keyDown(document.body, { key: ' ' });
    expect(store.state.get().listening).toBeNull();

    const area = screen.getByRole('textbox');
    fireEvent.input(area, { target: { value: 'eins zwei' } });
    fireEvent.keyDown(area, { key: ' ' });
    expect(store.state.get().listening).toBeNull();
    expect(screen.getByRole('status').textContent).toBe('2 Wörter · bereit');
    fireEvent.keyDown(area, { key: 'Enter', ctrlKey: true });
    await vi.waitFor(() => expect(screen.getByRole('button', { name: T.copied })).toBeTruthy());
    expect(deps.clipboard).toHaveBeenCalledWith('eins zwei');
  });

  it('improve is offered only with a model, and its result can be undone', async () => {
    const { store } = panel();
    fireEvent.input(screen.getByRole('textbox'), { target: { value: 'roh' } });
    const improve = screen.getByRole('button', { name: T.improve }) as HTMLButtonElement;
    expect([improve.disabled, improve.title]).toEqual([true, T.improveNoModel]);
    expect((screen.getByRole('checkbox', { name: T.autofix }) as HTMLInputElement).disabled).toBe(true);
    fireEvent.change(screen.getByRole('combobox', { name: T.model }), { target: { value: 'haiku' } });
    expect([improve.disabled, improve.title]).toEqual([false, T.improveTitle]);
    fireEvent.click(improve);
    await screen.findByRole('button', { name: T.undo });
    expect(store.state.get().text).toBe('Besser.');
    fireEvent.click(screen.getByRole('button', { name: T.undo }));
    expect(store.state.get().text).toBe('roh');
  });
});
