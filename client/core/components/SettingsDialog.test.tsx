import { fireEvent, render, screen } from '@testing-library/preact';
import { useState } from 'preact/hooks';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SettingsDialog, useSettingsDone, type SettingsRubric } from './SettingsDialog';

/** A section with a draft that only "Fertig" commits. */
function Draft({ onCommit }: { onCommit: (v: string) => void }) {
  const [v, setV] = useState('a');
  useSettingsDone(() => onCommit(v));
  return <input aria-label="Entwurf" value={v} onInput={(e) => setV((e.currentTarget as HTMLInputElement).value)} />;
}

function rubrics(commit = vi.fn()): SettingsRubric[] {
  return [
    { id: 'einrichtung', label: 'Einrichtung', content: <p>Pane einrichtung</p> },
    { id: 'telefonie', label: 'Ton & Geräte', content: <button type="button">Ton testen</button> },
    { id: 'ansicht', label: 'Fenster & Ansicht', content: <Draft onCommit={commit} /> },
    { id: 'ueber', label: 'Version & Konto', content: <p>Pane ueber</p> },
  ];
}

afterEach(() => {
  for (const b of document.querySelectorAll('.opener')) b.remove();
});

function open(initial?: string, commit = vi.fn()) {
  const onClose = vi.fn();
  const opener = document.createElement('button');
  opener.className = 'opener';
  document.body.append(opener);
  opener.focus();
  const view = render(<SettingsDialog rubrics={rubrics(commit)} initial={initial} onClose={onClose} />);
  return { ...view, onClose, opener, commit };
}

const selected = () => screen.getByRole('tab', { selected: true });

describe('settings dialog', () => {
  it.each([
    [undefined, 'Ton & Geräte'],
    ['handy', 'Einrichtung'],
    ['ueber', 'Version & Konto'],
    ['gibtsnicht', 'Ton & Geräte'],
  ])('opened at %s shows %s', (initial, label) => {
    open(initial);
    expect(selected().textContent).toBe(label);
    expect(document.activeElement).toBe(selected());
    const panels = screen.getAllByRole('tabpanel');
    expect(panels.map((p) => p.getAttribute('aria-labelledby'))).toEqual([selected().id]);
  });

  it('Escape and a click beside it close without committing; "Fertig" commits first, from a pane no longer shown', () => {
    const a = open('ansicht');
    fireEvent.mouseDown(screen.getByRole('dialog'));
    fireEvent.keyDown(window, { key: 'Tab' });
    expect(a.onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.mouseDown(a.container.querySelector('.overlay')!);
    expect(a.onClose).toHaveBeenCalledTimes(2);
    expect(a.commit).not.toHaveBeenCalled();
    a.unmount();

    const b = open('ansicht');
    fireEvent.input(screen.getByLabelText('Entwurf'), { target: { value: 'b' } });
    fireEvent.click(screen.getByRole('tab', { name: 'Version & Konto' }));
    expect(screen.getByLabelText('Entwurf').closest('[hidden]')).not.toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Fertig' }));
    expect(b.commit).toHaveBeenCalledWith('b');
    expect(b.onClose).toHaveBeenCalledTimes(1);
    expect(b.commit.mock.invocationCallOrder[0]).toBeLessThan(b.onClose.mock.invocationCallOrder[0]!);
  });

  it('the rubric list moves with the arrow keys, Home and End, wrapping at the ends', () => {
    open('einrichtung');
    const steps: [string, string][] = [
      ['ArrowDown', 'Ton & Geräte'],
      ['ArrowDown', 'Fenster & Ansicht'],
      ['End', 'Version & Konto'],
      ['ArrowDown', 'Einrichtung'],
      ['ArrowUp', 'Version & Konto'],
      ['Home', 'Einrichtung'],
    ];
    for (const [key, label] of steps) {
      fireEvent.keyDown(document.activeElement!, { key });
      expect([selected().textContent, document.activeElement]).toEqual([label, selected()]);
    }
    // Only the selected rubric is a Tab stop; the others are reached by arrows.
    expect(screen.getAllByRole('tab').map((t) => t.tabIndex)).toEqual([0, -1, -1, -1]);
  });

  it('Tab stays inside the dialog and focus returns to the opener on close', () => {
    const { opener, unmount } = open('telefonie');
    const first = selected();
    const last = screen.getByRole('button', { name: 'Fertig' });
    last.focus();
    fireEvent.keyDown(last, { key: 'Tab' });
    expect(document.activeElement).toBe(first);
    fireEvent.keyDown(first, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(last);
    opener.focus(); // focus that leaves is brought back
    expect(document.activeElement).toBe(first);
    // A dialog opened over this one keeps its focus.
    const other = document.createElement('div');
    other.setAttribute('aria-modal', 'true');
    other.className = 'opener';
    other.append(document.createElement('input'));
    document.body.append(other);
    other.querySelector('input')!.focus();
    expect(document.activeElement).toBe(other.querySelector('input'));
    first.focus();
    unmount();
    expect(document.activeElement).toBe(opener);
  });
});
