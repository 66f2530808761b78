// The data sheet's state and actions: viewing, editing and creating a contact,
// saving against the loaded revision (and the conflict that follows when
// someone else saved first), assigning a number to an existing contact, the
// photo, the block list and the per-contact call list. Tested without a DOM
// against a fake of the service operations.
import { createStore, type Store } from '../../../core/store';
import type { ContactDossier, ContactRecord, CreateContactAnswer } from '../api';
import type { AiNoteResult, InteractionPage, InteractionRecord } from '../../history';
import {
  contactBody,
  editField,
  emptyForm,
  formForNumber,
  formFromRecord,
  mergeTyped,
  nameTypedByHand,
  phonesWithNew,
  type AddressRow,
  type ContactBody,
  type ContactForm,
  type FormTextField,
} from './contact-form';
import { SHEET_TEXTS as T } from './texts';

export type SheetMode = 'view' | 'edit' | 'create';

/** The service operations the sheet uses. */
export interface SheetApi {
  contact(id: number): Promise<{ contact?: ContactRecord }>;
  createContact(body: ContactBody): Promise<CreateContactAnswer>;
  patchContact(id: number, body: Partial<ContactBody>, rev: number): Promise<unknown>;
  contactPhotoUpload(id: number, file: Blob): Promise<unknown>;
  contactPhotoDelete(id: number): Promise<unknown>;
  contactAkte(id: number, options?: { refresh?: boolean }): Promise<ContactDossier>;
  contactSearch(q: string): Promise<{ contacts?: ContactRecord[] }>;
  interactions(q: { contact_id: number; limit: number }): Promise<InteractionPage>;
  note(interactionId: number): Promise<AiNoteResult>;
  blocklistFor(number: string): Promise<{ blocked?: boolean; entry?: { id: number | string } | null }>;
  blocklistAdd(number: string, label?: string): Promise<{ item?: { id: number | string } | null }>;
  blocklistRemove(id: number | string): Promise<unknown>;
}

export interface SheetDeps {
  api: SheetApi;
  /** Reloads the page's contacts after a change (the contacts store). */
  reloadContacts(): Promise<void> | void;
  /** Asks a yes/no question; the view answers with its dialog. */
  confirm(question: string): Promise<boolean> | boolean;
}

export interface SheetOpen {
  id?: number | null;
  phone?: string | null;
  name?: string | null;
  edit?: boolean;
}

export type SheetBusy = 'save' | 'assign' | 'photo' | 'block' | null;

export interface AssignState {
  text: string;
  /** null while nothing was searched. */
  hits: ContactRecord[] | null;
}

export interface BlockState {
  number: string;
  blocked: boolean;
  entryId: number | string | null;
}

export interface SheetState {
  mode: SheetMode;
  id: number | null;
  /** The number and name the sheet was opened with. */
  phone: string;
  name: string;
  record: ContactRecord | null;
  rev: number | null;
  form: ContactForm;
  nameByHand: boolean;
  loading: boolean;
  error: string | null;
  /** The outcome of a create, merge or assignment. */
  notice: string | null;
  conflict: boolean;
  busy: SheetBusy;
  interactions: InteractionRecord[];
  /** Interaction ids whose AI note is being made. */
  noting: readonly number[];
  dossier: ContactDossier | null;
  dossierLoading: boolean;
  /** null: not checked or the check failed (no button). */
  block: BlockState | null;
  assign: AssignState;
}

export const ASSIGN_DELAY_MS = 300;

function messageOf(e: unknown): string {
  return e instanceof Error ? e.message : typeof e === 'string' ? e : '';
}

function errorText(e: unknown, fallback: string): string {
  return messageOf(e) || fallback;
}

/** The service refused a change made on an outdated copy. */
export function conflictOf(e: unknown): { currentRev: number | null } | null {
  if (!e || typeof e !== 'object') return null;
  const { status, message, body } = e as { status?: unknown; message?: unknown; body?: unknown };
  if (status !== 409 && message !== 'rev_conflict') return null;
  const rev = body && typeof body === 'object' ? (body as { current_rev?: unknown }).current_rev : undefined;
  return { currentRev: typeof rev === 'number' ? rev : typeof rev === 'string' && rev !== '' && !isNaN(Number(rev)) ? Number(rev) : null };
}

export function createdText(linked: number | null | undefined): string {
  const n = typeof linked === 'number' ? linked : 0;
  return T.created + (n > 0 ? T.linkedCalls(n) : '.');
}

export class ContactSheetModel {
  readonly state: Store<SheetState>;
  private assignTimer: ReturnType<typeof setTimeout> | null = null;
  private assignSeq = 0;
  private loadSeq = 0;
  private closed = false;

  constructor(
    private readonly deps: SheetDeps,
    open: SheetOpen,
  ) {
    const id = typeof open.id === 'number' ? open.id : null;
    const phone = (open.phone ?? '').trim();
    const mode: SheetMode = id === null ? 'create' : open.edit ? 'edit' : 'view';
    const form = id === null ? formForNumber(phone, open.name) : emptyForm();
    this.state = createStore<SheetState>({
      mode,
      id,
      phone,
      name: (open.name ?? '').trim(),
      record: null,
      rev: null,
      form,
      nameByHand: nameTypedByHand(form),
      loading: id !== null,
      error: null,
      notice: null,
      conflict: false,
      busy: null,
      interactions: [],
      noting: [],
      dossier: null,
      dossierLoading: false,
      block: null,
      assign: { text: '', hits: null },
    });
  }

  /** Starts the loads; the view calls it once. */
  start(): Promise<void> {
    const s = this.state.get();
    if (s.id !== null) return this.loadAll(s.id);
    return this.checkBlock();
  }

  /** Stops timers; answers that arrive later change nothing. */
  close(): void {
    this.closed = true;
    if (this.assignTimer) clearTimeout(this.assignTimer);
    this.assignTimer = null;
  }

  private patch(p: Partial<SheetState>): void {
    if (this.closed) return;
    this.state.set({ ...this.state.get(), ...p });
  }

  private get s(): SheetState {
    return this.state.get();
  }

  /** The sheet's number: the first phone of the form, else the one it was opened with. */
  sheetNumber(): string {
    const first = this.s.form.phones.map((p) => p.value.trim()).find(Boolean);
    return first || this.s.phone;
  }

  /** The sheet's name: the display name, else what it was opened with. */
  sheetName(): string {
    return this.s.form.display_name.trim() || this.s.record?.display_name?.trim() || this.s.name;
  }

  // --- loading ---------------------------------------------------------------

  private async loadAll(id: number): Promise<void> {
    await Promise.all([this.loadContact(id), this.loadInteractions(id), this.loadDossier(id)]);
  }

  /** Loads the record; `keep` keeps the form as typed (photo changes while editing). */
  private async loadContact(id: number, { keep = false, typed }: { keep?: boolean; typed?: ContactForm } = {}): Promise<boolean> {
    const seq = ++this.loadSeq;
    this.patch({ loading: true });
    try {
      const r = await this.deps.api.contact(id);
      if (seq !== this.loadSeq) return false;
      const record = r.contact;
      if (!record) throw new Error('');
      const loaded = formFromRecord(record);
      const form = typed ? mergeTyped(loaded, typed) : keep ? this.s.form : loaded;
      this.patch({
        record,
        rev: typeof record.rev === 'number' ? record.rev : null,
        form,
        nameByHand: keep ? this.s.nameByHand : nameTypedByHand(form),
        loading: false,
      });
      void this.checkBlock();
      return true;
    } catch (e) {
      if (seq === this.loadSeq) this.patch({ loading: false, error: errorText(e, T.loadFailed) });
      return false;
    }
  }

  private async loadInteractions(id: number): Promise<void> {
    // The call history may not be there yet: then the list is empty.
    let list: InteractionRecord[] = [];
    try {
      list = (await this.deps.api.interactions({ contact_id: id, limit: 200 })).interactions ?? [];
    } catch {
      list = [];
    }
    if (this.s.id === id) this.patch({ interactions: list });
  }

  private async loadDossier(id: number, refresh = false): Promise<void> {
    this.patch({ dossierLoading: true });
    let dossier: ContactDossier | null = null;
    try {
      dossier = await this.deps.api.contactAkte(id, refresh ? { refresh: true } : undefined);
    } catch {
      dossier = refresh ? this.s.dossier : null;
    }
    if (this.s.id === id) this.patch({ dossier, dossierLoading: false });
  }

  /** "Erneut versuchen" on an unreachable job system. */
  retryDossier(): Promise<void> {
    return this.s.id === null ? Promise.resolve() : this.loadDossier(this.s.id, true);
  }

  private async checkBlock(): Promise<void> {
    const number = this.sheetNumber();
    if (!number) {
      this.patch({ block: null });
      return;
    }
    try {
      const r = await this.deps.api.blocklistFor(number);
      if (this.sheetNumber() !== number) return;
      this.patch({ block: { number, blocked: !!r.blocked, entryId: r.entry?.id ?? null } });
    } catch {
      this.patch({ block: null });
    }
  }

  // --- editing -----------------------------------------------------------------

  edit(): void {
    if (this.s.mode !== 'view' || !this.s.record) return;
    this.patch({ mode: 'edit', notice: null, error: null });
  }

  /** "Abbrechen": back to the stored state. */
  cancel(): void {
    if (this.s.mode !== 'edit' || this.s.busy) return;
    const form = this.s.record ? formFromRecord(this.s.record) : emptyForm();
    this.patch({ mode: 'view', form, nameByHand: nameTypedByHand(form), error: null, conflict: false });
  }

  setField(field: FormTextField, value: string): void {
    const { form, byHand } = editField(this.s.form, this.s.nameByHand, field, value);
    this.patch({ form, nameByHand: byHand });
  }

  setType(contact_type: string): void {
    this.patch({ form: { ...this.s.form, contact_type } });
  }

  setCategory(relationship_type: string): void {
    this.patch({ form: { ...this.s.form, relationship_type } });
  }

  addPhone(label: string): void {
    this.patch({ form: { ...this.s.form, phones: [...this.s.form.phones, { label, value: '' }] } });
  }

  setPhone(i: number, p: Partial<{ label: string; value: string }>): void {
    this.patch({ form: { ...this.s.form, phones: this.s.form.phones.map((row, j) => (j === i ? { ...row, ...p } : row)) } });
  }

  addEmail(label: string): void {
    this.patch({ form: { ...this.s.form, emails: [...this.s.form.emails, { label, value: '' }] } });
  }

  setEmail(i: number, p: Partial<{ label: string; value: string }>): void {
    this.patch({ form: { ...this.s.form, emails: this.s.form.emails.map((row, j) => (j === i ? { ...row, ...p } : row)) } });
  }

  addAddress(): void {
    const row: AddressRow = { label: 'work', street: '', zip: '', city: '', country: '' };
    this.patch({ form: { ...this.s.form, addresses: [...this.s.form.addresses, row] } });
  }

  setAddress(i: number, p: Partial<AddressRow>): void {
    this.patch({ form: { ...this.s.form, addresses: this.s.form.addresses.map((row, j) => (j === i ? { ...row, ...p } : row)) } });
  }

  removeRow(list: 'phones' | 'emails' | 'addresses', i: number): void {
    const f = this.s.form;
    this.patch({ form: { ...f, [list]: (f[list] as unknown[]).filter((_, j) => j !== i) } });
  }

  // --- saving ------------------------------------------------------------------

  async save(): Promise<void> {
    const s = this.s;
    if (s.busy || s.mode !== 'edit' || s.id === null) return;
    if (s.rev === null) {
      this.patch({ error: T.notLoaded });
      return;
    }
    const id = s.id;
    this.patch({ busy: 'save', error: null, notice: null });
    try {
      await this.deps.api.patchContact(id, contactBody(s.form), s.rev);
    } catch (e) {
      const conflict = conflictOf(e);
      if (conflict) this.patch({ busy: null, conflict: true, rev: conflict.currentRev ?? this.s.rev });
      else this.patch({ busy: null, error: errorText(e, T.saveFailed) });
      return;
    }
    this.patch({ busy: null, conflict: false, mode: 'view' });
    await Promise.all([this.loadContact(id), this.reloadContacts()]);
  }

  /** "Aktuellen Stand laden": drop the input and show what is stored now. */
  async reloadCurrent(): Promise<void> {
    const id = this.s.id;
    if (id === null || this.s.busy) return;
    this.patch({ conflict: false, mode: 'view', error: null });
    await this.loadContact(id);
  }

  /** "Eingaben behalten": the next save overwrites the other change on purpose. */
  keepInput(): void {
    this.patch({ conflict: false });
  }

  async create(): Promise<void> {
    const s = this.s;
    if (s.busy || s.mode !== 'create') return;
    const body = contactBody(s.form, { create: true });
    if (!body.display_name) {
      this.patch({ error: T.nameMissing });
      return;
    }
    const typed = s.form;
    this.patch({ busy: 'save', error: null, notice: null });
    let answer: CreateContactAnswer;
    try {
      answer = await this.deps.api.createContact(body);
    } catch (e) {
      this.patch({ busy: null, error: errorText(e, T.createFailed) });
      return;
    }
    const id = answer.id;
    void this.reloadContacts();
    if (answer.created === false) {
      this.patch({ busy: null, id, mode: 'edit', notice: T.merged, assign: { text: '', hits: null } });
      await Promise.all([this.loadContact(id, { typed }), this.loadInteractions(id), this.loadDossier(id)]);
      return;
    }
    this.patch({ busy: null, id, mode: 'view', notice: createdText(answer.linked_interactions), assign: { text: '', hits: null } });
    await this.loadAll(id);
  }

  private async reloadContacts(): Promise<void> {
    try {
      await this.deps.reloadContacts();
    } catch {
      // The store shows its own error; the sheet's change is saved.
    }
  }

  // --- assigning the number to an existing contact -------------------------------

  /** Typed into the search; asks the service 300 ms after the last key stroke. */
  setAssignText(text: string): void {
    this.patch({ assign: { ...this.s.assign, text } });
    if (this.assignTimer) clearTimeout(this.assignTimer);
    this.assignTimer = null;
    const q = text.trim();
    const seq = ++this.assignSeq;
    if (q.length < 2) {
      this.patch({ assign: { text, hits: null } });
      return;
    }
    this.assignTimer = setTimeout(() => {
      this.assignTimer = null;
      this.deps.api.contactSearch(q).then(
        (r) => seq === this.assignSeq && this.patch({ assign: { text: this.s.assign.text, hits: r.contacts ?? [] } }),
        () => seq === this.assignSeq && this.patch({ assign: { text: this.s.assign.text, hits: [] } }),
      );
    }, ASSIGN_DELAY_MS);
  }

  async assignTo(contactId: number): Promise<void> {
    const number = this.sheetNumber();
    if (this.s.busy || this.s.mode !== 'create' || !number) return;
    this.patch({ busy: 'assign', error: null, notice: null });
    let record: ContactRecord | undefined;
    try {
      record = (await this.deps.api.contact(contactId)).contact;
    } catch (e) {
      this.patch({ busy: null, error: errorText(e, T.loadFailed) });
      return;
    }
    if (!record || typeof record.rev !== 'number') {
      this.patch({ busy: null, error: T.loadFailed });
      return;
    }
    try {
      await this.deps.api.patchContact(contactId, { phones: phonesWithNew(record.phones, number) }, record.rev);
    } catch (e) {
      this.patch({ busy: null, error: errorText(e, T.assignFailed) });
      return;
    }
    if (this.assignTimer) clearTimeout(this.assignTimer);
    this.assignSeq++;
    this.patch({ busy: null, id: contactId, mode: 'view', assign: { text: '', hits: null } });
    await Promise.all([this.loadAll(contactId), this.reloadContacts()]);
  }

  // --- photo -------------------------------------------------------------------

  async uploadPhoto(file: Blob): Promise<void> {
    await this.photoChange(() => this.deps.api.contactPhotoUpload(this.s.id!, file), T.photoUploadFailed);
  }

  async removePhoto(): Promise<void> {
    await this.photoChange(() => this.deps.api.contactPhotoDelete(this.s.id!), T.photoDeleteFailed);
  }

  private async photoChange(run: () => Promise<unknown>, fallback: string): Promise<void> {
    const s = this.s;
    if (s.busy || s.id === null || s.mode === 'view') return;
    const id = s.id;
    this.patch({ busy: 'photo', error: null });
    try {
      await run();
    } catch (e) {
      this.patch({ busy: null, error: errorText(e, fallback) });
      return;
    }
    this.patch({ busy: null });
    // The photo raised the revision: take it over, keep what is being typed.
    await Promise.all([this.loadContact(id, { keep: true }), this.reloadContacts()]);
  }

  // --- block list ----------------------------------------------------------------

  async toggleBlock(): Promise<void> {
    const b = this.s.block;
    if (this.s.busy || !b) return;
    if (!b.blocked) {
      if (!(await this.deps.confirm(T.blockQuestion(b.number)))) return;
    }
    this.patch({ busy: 'block', error: null });
    try {
      if (b.blocked) {
        // Without the entry's id from the check, ask again rather than pretend.
        const entryId = b.entryId ?? (await this.deps.api.blocklistFor(b.number)).entry?.id ?? null;
        if (entryId === null) throw new Error('');
        await this.deps.api.blocklistRemove(entryId);
        this.patch({ busy: null, block: { number: b.number, blocked: false, entryId: null } });
      } else {
        const name = this.sheetName();
        const r = await this.deps.api.blocklistAdd(b.number, name && name !== b.number ? name : undefined);
        this.patch({ busy: null, block: { number: b.number, blocked: true, entryId: r.item?.id ?? null } });
      }
    } catch (e) {
      this.patch({ busy: null, error: errorText(e, T.blockFailed) });
    }
  }

  // --- calls -------------------------------------------------------------------

  async aiNote(interactionId: number): Promise<void> {
    if (this.s.noting.includes(interactionId)) return;
    this.patch({ noting: [...this.s.noting, interactionId], error: null });
    try {
      const r = await this.deps.api.note(interactionId);
      this.patch({
        interactions: this.s.interactions.map((i) =>
          i.id === interactionId ? { ...i, summary: r.summary ?? i.summary, transcript: r.transcript ?? i.transcript } : i,
        ),
      });
    } catch (e) {
      this.patch({ error: errorText(e, T.noteFailed) });
    } finally {
      this.patch({ noting: this.s.noting.filter((n) => n !== interactionId) });
    }
  }
}
