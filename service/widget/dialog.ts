// The entry dialog: an overlay the widget appends to the document body (class
// "orvocal__ov", which the page also removes when it unmounts the widget).
// Creating and editing share it; birthdays open it read-only.
import type { EntryForm } from './contract.ts';
import { TEXTS as T } from './texts.ts';

export interface DialogOptions {
  heading: string;
  form: EntryForm;
  url?: string;
  readOnly?: boolean;
  /** A series: its dates are shown but not changed here, and deleting removes every occurrence. */
  series?: boolean;
  /** Sends the form; a thrown error is shown in the dialog, which stays open. */
  onSave?(form: EntryForm): Promise<void>;
  onDelete?(): Promise<void>;
  /** Called once the dialog is gone, however it closed. */
  onClosed(): void;
}

export interface OpenDialog {
  close(): void;
}

function el<K extends keyof HTMLElementTagNameMap>(tag: K, props: Record<string, unknown> = {}, ...children: (Node | string)[]): HTMLElementTagNameMap[K] {
  const node = Object.assign(document.createElement(tag), props) as HTMLElementTagNameMap[K];
  node.append(...children);
  return node;
}

let seq = 0;

export function openDialog(options: DialogOptions): OpenDialog {
  const id = `orvocal-${++seq}`;
  const f = options.form;
  const ro = options.readOnly === true;
  let closed = false;
  const field = (label: string, input: HTMLInputElement | HTMLTextAreaElement) => {
    input.id = `${id}-${label}`;
    input.disabled = ro;
    return el('div', { className: 'orvocal__field' }, el('label', { htmlFor: input.id, textContent: label }), input);
  };
  const title = el('input', { type: 'text', value: f.title, required: true });
  const allDay = el('input', { type: 'checkbox', checked: f.allDay, id: `${id}-allday`, disabled: ro || options.series === true });
  const start = el('input', { type: f.allDay ? 'date' : 'datetime-local', value: f.start });
  const end = el('input', { type: f.allDay ? 'date' : 'datetime-local', value: f.end });
  const location = el('input', { type: 'text', value: f.location });
  const description = el('textarea', { value: f.description, rows: 3 });
  const error = el('p', { className: 'orvocal__error', hidden: true });
  error.setAttribute('role', 'alert');

  // Switching the day flag keeps the dates: a bare date gets 09:00, a time is cut to its day.
  allDay.addEventListener('change', () => {
    for (const input of [start, end]) {
      const v = input.value;
      input.type = allDay.checked ? 'date' : 'datetime-local';
      input.value = v === '' ? '' : allDay.checked ? v.slice(0, 10) : v.length === 10 ? `${v}T09:00` : v;
    }
  });

  const form = el(
    'form',
    { className: 'orvocal__dialog', noValidate: true },
    el('h3', { id: `${id}-head`, textContent: options.heading }),
  );
  form.setAttribute('role', 'dialog');
  form.setAttribute('aria-modal', 'true');
  form.setAttribute('aria-labelledby', `${id}-head`);
  if (ro) form.append(el('p', { className: 'orvocal__hint', textContent: T.readOnly }));
  else if (options.series) form.append(el('p', { className: 'orvocal__hint', textContent: T.series }));
  form.append(
    field(T.title, title),
    el('div', { className: 'orvocal__check' }, allDay, el('label', { htmlFor: allDay.id, textContent: T.allDay })),
    el('div', { className: 'orvocal__row' }, field(T.start, start), field(T.end, end)),
    field(T.location, location),
    field(T.description, description),
  );
  if (options.url && /^https?:\/\//i.test(options.url)) {
    form.append(el('p', {}, el('a', { href: options.url, target: '_blank', rel: 'noopener noreferrer', textContent: T.link })));
  }
  if (options.series) start.disabled = end.disabled = true;
  form.append(error);

  const buttons = el('div', { className: 'orvocal__buttons' });
  const busy = (on: boolean) => buttons.querySelectorAll('button').forEach((b) => (b.disabled = on));
  const fail = (e: unknown) => {
    error.textContent = e instanceof Error && e.message ? e.message : String(e);
    error.hidden = false;
  };
  const run = async (action: () => Promise<void>) => {
    busy(true);
    error.hidden = true;
    try {
      await action();
      close();
    } catch (e) {
      if (!closed) {
        fail(e);
        busy(false);
      }
    }
  };

  if (options.onDelete && !ro) {
    const onDelete = options.onDelete;
    const del = el('button', { type: 'button', className: 'orvocal__delete', textContent: options.series ? T.removeSeries : T.remove });
    // A second click confirms: a blocking browser prompt is not ours to raise inside someone's page.
    del.addEventListener('click', () => {
      if (del.dataset['sure'] === '1') void run(onDelete);
      else {
        del.dataset['sure'] = '1';
        del.textContent = T.removeSure;
      }
    });
    buttons.append(del);
  }
  const cancel = el('button', { type: 'button', textContent: ro ? T.close : T.cancel });
  cancel.addEventListener('click', () => close());
  buttons.append(cancel);
  if (options.onSave && !ro) {
    const onSave = options.onSave;
    buttons.append(el('button', { type: 'submit', className: 'orvocal__primary', textContent: T.save }));
    form.addEventListener('submit', (e) => {
      e.preventDefault();
      const values: EntryForm = {
        title: title.value,
        allDay: allDay.checked,
        start: start.value,
        end: end.value,
        location: location.value,
        description: description.value,
      };
      void run(() => onSave(values));
    });
  } else {
    form.addEventListener('submit', (e) => e.preventDefault());
  }
  form.append(buttons);

  const overlay = el('div', { className: 'orvocal__ov' }, form);
  overlay.addEventListener('mousedown', (e) => {
    if (e.target === overlay) close();
  });
  const onKey = (e: KeyboardEvent) => {
    if (e.key === 'Escape') close();
  };
  document.addEventListener('keydown', onKey);
  document.body.append(overlay);
  (ro ? cancel : title).focus();

  function close() {
    if (closed) return;
    closed = true;
    document.removeEventListener('keydown', onKey);
    overlay.remove();
    options.onClosed();
  }
  return { close };
}

