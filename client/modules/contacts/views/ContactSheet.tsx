// The contact data sheet ("Kontakt-Datenblatt"): a dialog that shows a contact,
// edits it, or creates one for a number, opened from the contact views and
// from a call card. Its state and actions are the sheet model's.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { avatarColour, initialsOf } from '../../../core/avatar';
import { Avatar } from '../../../core/components/Avatar';
import { ConfirmDialog } from '../../../core/components/ConfirmDialog';
import type { DialRequest } from '../../../core/frame/module-descriptor';
import { useStore } from '../../../core/store';
import { contactsStore } from '../contacts-store';
import { photoSrc } from './contact-format';
import { ContactSheetModel, type SheetApi } from './contact-sheet-model';
import { SheetForm } from './SheetForm';
import { AddressesCard, CallsCard, CommunicationCard, DossierCards, LinksCard, MasterDataCard, NotesCard, type CardActions } from './SheetCards';
import { liveSheetApi } from './sheet-api';
import { SHEET_TEXTS as T } from './texts';
import './contacts.css';

export interface ContactSheetProps {
  /** The contact to show; none opens the sheet to create one. */
  id?: number | null;
  /** The number the sheet is about (a caller's), and the name known for it. */
  phone?: string | null;
  name?: string | null;
  /** Start in edit mode (only with an id). */
  edit?: boolean;
  /** Dials through the page's phone. */
  dial(target: DialRequest): void;
  onClose(): void;
  /** Opens an outside address (the host's shell, else a new window). */
  openExternal?(url: string): void;
  /** Seams for tests; the live operations and the page's contact store otherwise. */
  api?: SheetApi;
  reloadContacts?(): Promise<void> | void;
}

const openInWindow = (url: string) => void window.open(url, '_blank', 'noopener');

export function ContactSheet(props: ContactSheetProps) {
  const { onClose } = props;
  const [question, setQuestion] = useState<string | null>(null);
  const answer = useRef<((yes: boolean) => void) | null>(null);
  const model = useMemo(
    () =>
      new ContactSheetModel(
        {
          api: props.api ?? liveSheetApi,
          reloadContacts: props.reloadContacts ?? (() => contactsStore.contactSaved()),
          confirm: (q) =>
            new Promise<boolean>((resolve) => {
              answer.current = resolve;
              setQuestion(q);
            }),
        },
        { id: props.id, phone: props.phone, name: props.name, edit: props.edit },
      ),
    // One model per opened sheet: the parent gives the sheet a new key for another contact.
    [],
  );
  useEffect(() => {
    void model.start();
    return () => model.close();
  }, [model]);
  const s = useStore(model.state);

  const questionOpen = question !== null;
  useEffect(() => {
    if (questionOpen) return; // Escape belongs to the question then
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose, questionOpen]);

  const reply = (yes: boolean) => {
    const r = answer.current;
    answer.current = null;
    setQuestion(null);
    r?.(yes);
  };

  const name = model.sheetName();
  const number = model.sheetNumber();
  const record = s.record;
  const company = s.form.organization_name.trim() || record?.organization_name || '';
  const colourKey = s.id ?? name;
  const busy = s.busy !== null;
  const actions: CardActions = {
    dialNumber: (n) => props.dial({ number: n, name, company, initials: initialsOf(name), bg: avatarColour(colourKey) }),
    openExternal: props.openExternal ?? openInWindow,
  };
  const photo = photoSrc(record?.photo_url, s.rev);
  const file = useRef<HTMLInputElement>(null);

  return (
    // No close on a click beside the sheet: a stray click would drop what is being typed.
    <div class="overlay">
      <div class="dialog contact-sheet" role="dialog" aria-modal="true" aria-label={T.dialog}>
        <header class="sheet-head">
          <button type="button" onClick={onClose}>
            {T.back}
          </button>
          <span class="sheet-head-actions">
            {s.mode === 'view' && number ? (
              <button type="button" onClick={() => actions.dialNumber(number)}>
                {T.call}
              </button>
            ) : null}
            {s.block ? (
              <button type="button" disabled={busy} onClick={() => void model.toggleBlock()}>
                {s.busy === 'block' ? T.busy : s.block.blocked ? T.unblock : T.block}
              </button>
            ) : null}
            {s.mode === 'view' ? (
              <button type="button" disabled={!record} onClick={() => model.edit()}>
                {T.edit}
              </button>
            ) : null}
            {s.mode === 'edit' ? (
              <button type="button" disabled={busy} onClick={() => model.cancel()}>
                {T.cancel}
              </button>
            ) : null}
            {s.mode !== 'view' ? (
              <button
                type="button"
                class="dialog-primary"
                disabled={busy}
                onClick={() => void (s.mode === 'create' ? model.create() : model.save())}
              >
                {s.busy === 'save' ? T.busy : s.mode === 'create' ? T.create : T.save}
              </button>
            ) : null}
          </span>
        </header>

        <div class="sheet-title">
          <Avatar name={name} colourKey={colourKey} photo={photo} size={56} />
          <div>
            <h2>{name || number || T.dialog}</h2>
            {company && company !== name ? <p class="sheet-sub">{company}</p> : null}
          </div>
        </div>

        {s.error ? (
          <p class="sheet-banner sheet-error" role="alert">
            {s.error}
          </p>
        ) : null}
        {s.notice ? (
          <p class="sheet-banner sheet-notice" role="status">
            {s.notice}
          </p>
        ) : null}
        {s.conflict ? (
          <div class="sheet-banner sheet-error sheet-conflict" role="alert">
            <p>
              {T.conflictBefore}
              <strong>{T.conflictBold}</strong>
              {T.conflictAfter}
            </p>
            <div class="sheet-banner-buttons">
              <button type="button" onClick={() => void model.reloadCurrent()}>
                {T.conflictReload}
              </button>
              <button type="button" onClick={() => model.keepInput()}>
                {T.conflictKeep}
              </button>
            </div>
            <small>{T.conflictHint}</small>
          </div>
        ) : null}

        {s.loading && !record ? <p class="sheet-empty">{T.loading}</p> : null}

        {s.mode === 'create' && s.phone ? <AssignSection model={model} /> : null}

        {s.mode !== 'view' && s.id !== null ? (
          <div class="sheet-photo">
            <input
              ref={file}
              type="file"
              accept={T.photoTypes}
              hidden
              onChange={(e) => {
                const f = e.currentTarget.files?.[0];
                e.currentTarget.value = '';
                if (f) void model.uploadPhoto(f);
              }}
            />
            <button type="button" disabled={busy} onClick={() => file.current?.click()}>
              {s.busy === 'photo' ? T.busy : record?.photo_url ? T.photoChange : T.photoAdd}
            </button>
            {record?.photo_url ? (
              <button type="button" disabled={busy} onClick={() => void model.removePhoto()}>
                {s.busy === 'photo' ? T.busy : T.photoRemove}
              </button>
            ) : null}
          </div>
        ) : null}

        {s.mode === 'view' && record ? (
          <div class="sheet-cards">
            <MasterDataCard record={record} />
            <CommunicationCard record={record} actions={actions} />
            <AddressesCard record={record} />
            <NotesCard record={record} />
            <LinksCard record={record} actions={actions} />
            <DossierCards dossier={s.dossier} busy={s.dossierLoading} onRetry={() => void model.retryDossier()} />
            <CallsCard calls={s.interactions} noting={s.noting} onNote={(id) => void model.aiNote(id)} />
          </div>
        ) : null}
        {s.mode !== 'view' && (s.mode === 'create' || record) ? <SheetForm form={s.form} model={model} /> : null}

        {s.mode === 'create' && s.phone ? (
          <section class="sheet-card sheet-research" aria-label={T.research}>
            <h3>{T.research}</h3>
            <button type="button" disabled>
              {T.researchButton(s.phone)}
            </button>
            <p class="sheet-hint">{T.researchHint}</p>
          </section>
        ) : null}
      </div>
      {question !== null ? (
        <div class="contact-sheet-question">
          <ConfirmDialog question={question} confirmLabel={T.blockConfirm} cancelLabel={T.blockCancel} onConfirm={() => reply(true)} onCancel={() => reply(false)} />
        </div>
      ) : null}
    </div>
  );
}

function AssignSection({ model }: { model: ContactSheetModel }) {
  const s = useStore(model.state);
  const busy = s.busy !== null;
  return (
    <section class="sheet-card sheet-assign" aria-label={T.assignTitle}>
      <p class="sheet-hint">{T.createHint}</p>
      <h3>{T.assignTitle}</h3>
      <input type="search" aria-label={T.assignTitle} value={s.assign.text} onInput={(e) => model.setAssignText(e.currentTarget.value)} />
      {s.assign.hits?.length === 0 ? <p class="sheet-empty">{T.noHits}</p> : null}
      {(s.assign.hits ?? []).map((c) => {
        const first = c.phones?.[0];
        const firstNumber = first ? first.number_formatted || first.number_e164 || first.number_raw : '';
        return (
          <div key={c.id} class="sheet-row">
            <span class="sheet-row-value">
              <strong>{c.display_name}</strong>
              {` · ${[c.organization_name, firstNumber || T.none].filter(Boolean).join(' · ')}`}
            </span>
            <button type="button" disabled={busy} onClick={() => void model.assignTo(c.id)}>
              {s.busy === 'assign' ? T.busy : T.assignButton}
            </button>
          </div>
        );
      })}
    </section>
  );
}
