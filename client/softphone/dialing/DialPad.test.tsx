import { fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { createAnonSwitch } from './anon-switch';
import { DialPad } from './DialPad';
import type { Colleague } from './dial-pad';

const colleagues: Colleague[] = [{ ext: '23', display_extension: null, name: 'Lena Brandt' }];

function setup(anonOn = false) {
  const anon = createAnonSwitch();
  anon.set(anonOn);
  const onDial = vi.fn();
  const played: string[] = [];
  const format = (t: string) => `fmt(${t})`;
  const view = render(
    <DialPad onDial={onDial} colleagues={colleagues} anon={anon} tone={{ play: (k) => played.push(k) }} loadFormatter={() => Promise.resolve(format)} />,
  );
  const key = (k: string) => fireEvent.click(view.container.querySelector(`[data-key="${k}"]`)!);
  const display = () => view.container.querySelector('.dial-pad-display')!.textContent;
  const hint = () => view.container.querySelector('.dial-pad-hint')!.innerHTML;
  return { anon, onDial, played, key, display, hint, call: screen.getByRole('button', { name: 'Anrufen' }), del: screen.getByRole('button', { name: 'Löschen' }) };
}

describe('DialPad', () => {
  it('shows twelve keys with their letters', () => {
    setup();
    const keys = [...document.querySelectorAll('.dial-pad-key')].map((k) => k.textContent);
    expect(keys).toEqual(['1', '2ABC', '3DEF', '4GHI', '5JKL', '6MNO', '7PQRS', '8TUV', '9WXYZ', '✱', '0+', '#']);
  });

  it('plays a tone and appends per key, names an extension and dials it with the anonymous switch', () => {
    const p = setup(true);
    expect(p.display()).toBe('+49');
    expect([(p.call as HTMLButtonElement).disabled, (p.del as HTMLButtonElement).disabled]).toEqual([true, true]);
    p.key('2');
    p.key('3');
    expect(p.played).toEqual(['2', '3']);
    expect(p.display()).toBe('23');
    expect(p.hint()).toBe('Nebenstelle <b>23</b> · Lena Brandt');
    p.key('4');
    expect(p.hint()).toBe('Nebenstelle <b>234</b> · intern');
    fireEvent.click(p.del);
    fireEvent.click(p.call);
    expect(p.onDial).toHaveBeenCalledWith({ number: '23', name: 'Lena Brandt', clir: true });
    expect(p.display()).toBe('+49');
  });

  it('formats external numbers once the formatter has loaded and names what it dials', async () => {
    const p = setup();
    for (const k of '68112') p.key(k);
    await waitFor(() => expect(p.display()).toBe('fmt(68112)'));
    expect(p.hint()).toBe('wählt: <b>068112</b>');
    p.key('*');
    expect(p.display()).toBe('68112*');
    fireEvent.click(p.call);
    expect(p.onDial).toHaveBeenCalledWith({ number: '068112*', name: '68112*', clir: false });
  });

  it('follows the keyboard outside fields and without modifiers', async () => {
    const p = setup();
    const field = document.body.appendChild(document.createElement('input'));
    const press = (key: string, init: KeyboardEventInit = {}, target: Element = document.body) =>
      fireEvent.keyDown(target, { key, bubbles: true, ...init });
    for (const k of ['0', '6', '8', '1', '1']) press(k);
    press('2', {}, field);
    press('3', { ctrlKey: true });
    press('4', { altKey: true });
    press('5', { metaKey: true });
    await waitFor(() => expect(p.display()).toBe('fmt(06811)'));
    press('Backspace');
    expect(p.display()).toBe('0681');
    press('Escape');
    expect(p.display()).toBe('+49');
    for (const k of ['+', '4', '9', '6', '8', '1']) press(k);
    press('Enter');
    expect(p.onDial).toHaveBeenCalledWith({ number: '+49681', name: '+49681', clir: false });
    expect(p.display()).toBe('+49');
    press('Enter');
    expect(p.onDial).toHaveBeenCalledTimes(1);
    field.remove();
  });
});
