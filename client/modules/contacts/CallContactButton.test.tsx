import { act, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeFetch } from '../../core/testing/fake-fetch';
import type { CallerContext } from './api';
import { CallContactButton, type CallContactSheet } from './CallContactButton';
import { contactsStore } from './contacts-store';

const NUMBER = '030 23125101';
const ERIKA = { id: 31, display_name: 'Erika Muster', phones: [{ label: 'work', number_raw: '+49 30 23125101' }] };

/** The page's address book holds these contacts. */
async function addressBook(contacts: object[]) {
  installFakeFetch({ 'GET /api/contacts': { body: { contacts } }, 'GET /api/addresses': { body: { addresses: [] } } });
  await contactsStore.reload();
}

function renderButton(number: string, loadContext: (phone: string, force?: boolean) => Promise<CallerContext>, name: string | null = 'Amt Berlin') {
  const opened: CallContactSheet[] = [];
  const view = render(<CallContactButton number={number} name={name} onOpen={(s) => opened.push(s)} loadContext={loadContext} />);
  return { ...view, opened };
}

beforeEach(() => addressBook([]));

describe('the call card button into the data sheet', () => {
  it.each([
    ['a company contact in the dossier', { hub: [{ id: 7, display_name: 'Paul' }, { id: 8 }] }, 'Kontakt', { id: 7, phone: NUMBER, name: null }],
    ['no company contact', { hub: [] }, 'Anlegen', { id: null, phone: NUMBER, name: 'Amt Berlin' }],
    ['a dossier without a hub list', {}, 'Anlegen', { id: null, phone: NUMBER, name: 'Amt Berlin' }],
  ])('%s: the label and what the sheet is opened with', async (_, ctx, label, sheet) => {
    const load = vi.fn(async () => ctx as CallerContext);
    const { opened } = renderButton(NUMBER, load);
    fireEvent.click(await screen.findByRole('button', { name: label }));
    expect(opened).toEqual([sheet]);
    expect(load).toHaveBeenCalledWith(NUMBER, false);
  });

  it.each(['101', '1234', '12-34', ''])('a number with fewer than 5 digits (%j) shows nothing and asks nothing', async (number) => {
    const load = vi.fn(async () => ({ hub: [] }));
    const { container } = renderButton(number, load);
    await act(async () => undefined);
    expect(container.innerHTML).toBe('');
    expect(load).not.toHaveBeenCalled();
  });

  it('while the dossier loads and after it failed, the address book decides: its contact, else "Anlegen"', async () => {
    let fail!: (e: Error) => void;
    renderButton(NUMBER, () => new Promise<CallerContext>((_, reject) => (fail = reject)));
    const button = screen.getByRole('button');
    expect(button.textContent).toBe('Anlegen');
    fail(new Error('Laden fehlgeschlagen'));
    await act(async () => undefined);
    expect(button.textContent).toBe('Anlegen');

    await addressBook([ERIKA]);
    const failing = vi.fn(async () => Promise.reject(new Error('offline')));
    const { opened } = renderButton('0049 30 2312 5101', failing, 'Amt');
    const known = screen.getAllByRole('button')[1]!;
    expect(known.textContent).toBe('Kontakt');
    await waitFor(() => expect(failing).toHaveBeenCalled());
    fireEvent.click(known);
    expect(opened).toEqual([{ id: 31, phone: '0049 30 2312 5101', name: null }]);
  });

  it('the dossier\'s contact goes before the address book\'s', async () => {
    await addressBook([ERIKA]);
    const { opened } = renderButton(NUMBER, async () => ({ hub: [{ id: 44 }] }));
    await waitFor(() => expect(screen.getByRole('button').dataset.contact).toBe('44'));
    fireEvent.click(screen.getByRole('button'));
    expect(opened[0]!.id).toBe(44);
  });

  it('a contact created for the number turns "Anlegen" into "Kontakt" and asks the dossier again past its cache', async () => {
    const answers: CallerContext[] = [{ hub: [] }, { hub: [{ id: 31 }] }];
    const load = vi.fn(async () => answers.shift()!);
    const { opened } = renderButton(NUMBER, load);
    await waitFor(() => expect(load).toHaveBeenCalledTimes(1));
    expect(screen.getByRole('button').textContent).toBe('Anlegen');

    await addressBook([{ id: 5, display_name: 'Andere', phones: [{ number_raw: '0681 999888' }] }]);
    expect(load).toHaveBeenCalledTimes(1);

    await addressBook([ERIKA]);
    await waitFor(() => expect(load).toHaveBeenCalledTimes(2));
    expect(load).toHaveBeenLastCalledWith(NUMBER, true);
    await waitFor(() => expect(screen.getByRole('button').textContent).toBe('Kontakt'));
    fireEvent.click(screen.getByRole('button'));
    expect(opened).toEqual([{ id: 31, phone: NUMBER, name: null }]);
  });
});
