import { fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { expect, it, vi } from 'vitest';
import { ClipSettings } from './ClipSettings';
import { createReachability } from './reachability';
import { fakeRoutingApi, type ReadAnswers } from './testing/fake-routing-api';

async function setup(reads: ReadAnswers = {}) {
  const fake = fakeRoutingApi(reads, { autoSettle: true });
  const reach = createReachability({ api: fake.api });
  const numbers = { myNumbers: vi.fn(async () => ({ numbers: [{ e164: '+4930555100', label: 'Zentrale' }, { e164: '+4930555201' }] })) };
  render(<ClipSettings reach={reach} api={numbers} />);
  screen.getByText('Lädt…');
  await reach.refresh();
  await waitFor(() => screen.getByRole('radio', { name: '+4930555100 · Zentrale' }));
  return { ...fake, reach };
}

const checked = () => (screen.getAllByRole('radio') as HTMLInputElement[]).filter((r) => r.checked).map((r) => r.parentElement?.textContent);

it('offers the standard number, own numbers and suppression, and switches between them', async () => {
  const { writes } = await setup();
  expect(checked()).toEqual(['Standard (Anschluss-Nummer)']);
  fireEvent.click(screen.getByRole('radio', { name: '+4930555201' }));
  await waitFor(() => expect(checked()).toEqual(['+4930555201']));
  fireEvent.click(screen.getByRole('radio', { name: 'Nummer unterdrücken (anonym)' }));
  await waitFor(() => expect(checked()).toEqual(['Nummer unterdrücken (anonym)']));
  fireEvent.click(screen.getByRole('radio', { name: 'Standard (Anschluss-Nummer)' }));
  await waitFor(() => expect(checked()).toEqual(['Standard (Anschluss-Nummer)']));
  expect(writes.map((w) => [w.op, w.args])).toEqual([
    ['clipSet', ['+4930555201']],
    ['clipSet', ['anonymous']],
    ['clipClear', []],
  ]);
});
