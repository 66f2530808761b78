import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import type { ContactRecord } from '../api';
import { ContactSheet, type ContactSheetProps } from './ContactSheet';
import { fakeService } from './testing/fake-sheet-service';

const ANNA: ContactRecord = {
  id: 5,
  rev: 3,
  display_name: 'Anna Schmidt',
  first_name: 'Anna',
  last_name: 'Schmidt',
  photo_url: '/api/contacts/5/photo',
  phones: [{ label: 'mobile', number_raw: '0170 1', number_e164: '+491701', number_formatted: '+49 170 1' }],
};

function open(props: Partial<ContactSheetProps>, svc = fakeService([ANNA])) {
  const onClose = vi.fn();
  const dial = vi.fn();
  render(<ContactSheet dial={dial} onClose={onClose} api={svc.api} reloadContacts={() => undefined} {...props} />);
  return { svc, onClose, dial };
}

const button = (name: string) => screen.getByRole('button', { name });

describe('contact sheet', () => {
  it('shows the conflict banner after a refused save; "Eingaben behalten" then saves over the other change', async () => {
    const { svc } = open({ id: 5, edit: true });
    await screen.findByDisplayValue('Schmidt');
    svc.stored.set(5, { ...svc.stored.get(5)!, job_title: 'Einkauf', rev: 8 });
    fireEvent.input(screen.getByLabelText('Position'), { target: { value: 'Vertrieb' } });
    fireEvent.click(button('Speichern'));

    const banner = await screen.findByText(/zwischenzeitlich an anderer Stelle geändert/);
    const box = banner.closest('[role="alert"]') as HTMLElement;
    expect(box.textContent).toContain(
      'Der Kontakt wurde zwischenzeitlich an anderer Stelle geändert — deine Eingaben wurden nicht gespeichert, damit die fremde Änderung nicht verloren geht.',
    );
    expect(within(box).getByText('nicht').tagName).toBe('STRONG');
    expect(box.textContent).toContain('„Eingaben behalten" und erneut speichern überschreibt die fremde Änderung bewusst.');

    fireEvent.click(within(box).getByRole('button', { name: 'Eingaben behalten' }));
    expect(screen.queryByText(/zwischenzeitlich/)).toBeNull();
    expect((screen.getByLabelText('Position') as HTMLInputElement).value).toBe('Vertrieb');
    fireEvent.click(button('Speichern'));
    await screen.findByRole('button', { name: 'Bearbeiten' });
    expect(svc.api.patchContact).toHaveBeenLastCalledWith(5, expect.objectContaining({ job_title: 'Vertrieb' }), 8);
    expect(svc.stored.get(5)!.job_title).toBe('Vertrieb');
  });

  it('"Aktuellen Stand laden" shows the stored state in view mode', async () => {
    const { svc } = open({ id: 5, edit: true });
    await screen.findByDisplayValue('Schmidt');
    svc.stored.set(5, { ...svc.stored.get(5)!, job_title: 'Einkauf', rev: 8 });
    fireEvent.click(button('Speichern'));
    fireEvent.click(await screen.findByRole('button', { name: 'Aktuellen Stand laden' }));
    await screen.findByText('Einkauf');
    expect(screen.queryByRole('button', { name: 'Speichern' })).toBeNull();
  });

  it('shows "…" and is disabled while saving', async () => {
    const svc = fakeService([ANNA]);
    let finish: () => void = () => undefined;
    svc.api.patchContact.mockImplementationOnce(() => new Promise((r) => (finish = () => r({ rev: 4 }))));
    open({ id: 5, edit: true }, svc);
    await screen.findByDisplayValue('Schmidt');
    fireEvent.click(button('Speichern'));
    const busy = await screen.findByRole('button', { name: '…' });
    expect(busy).toHaveProperty('disabled', true);
    fireEvent.click(busy);
    expect(svc.api.patchContact).toHaveBeenCalledTimes(1);
    await act(async () => finish());
  });

  it('Escape closes the sheet, but only answers the block question while that is open', async () => {
    const { onClose, svc } = open({ id: 5 });
    fireEvent.click(await screen.findByRole('button', { name: 'Auf Sperrliste' }));
    const question = await screen.findByRole('alertdialog');
    expect(question.textContent).toContain('+491701 für die ganze Firma sperren?');
    fireEvent.keyDown(window, { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('alertdialog')).toBeNull());
    expect(onClose).not.toHaveBeenCalled();
    expect(svc.api.blocklistAdd).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('shows the photo with the revision and dials the first number with the name', async () => {
    const { dial } = open({ id: 5 });
    await screen.findByText('+49 170 1');
    const img = screen.getByRole('dialog', { name: 'Kontakt-Datenblatt' }).querySelector('img');
    expect(img?.getAttribute('src')).toBe('/api/contacts/5/photo?v=3');
    fireEvent.click(button('Anrufen'));
    expect(dial).toHaveBeenCalledWith(expect.objectContaining({ number: '+491701', name: 'Anna Schmidt', initials: 'AS' }));
  });

  it('for an unknown number offers assignment and the switched-off research', async () => {
    open({ phone: '0681 1234567', name: 'Müller Bau GmbH' }, fakeService());
    expect(screen.getByText(/Diese Rufnummer steht in keinem Kontakt/)).toBeTruthy();
    expect(button('0681 1234567 recherchieren')).toHaveProperty('disabled', true);
    expect((screen.getByLabelText('Firma') as HTMLInputElement).value).toBe('Müller Bau GmbH');
    expect(button('Kontakt anlegen')).toBeTruthy();
  });
});
