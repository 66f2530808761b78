// The "Mailbox" pane: the messages of the inbox and the heard folder, each
// playable, and below them the greetings of the user's mailbox.
import { useEffect, useState } from 'preact/hooks';
import type { ModuleViewProps } from '../../core/frame/module-descriptor';
import { useStore } from '../../core/store';
import { contactsStore } from '../contacts';
import { voicemailApi, type GreetingRecord, type VoicemailMessage } from './api';
import { createGreetingsStore, type GreetingsDeps, type GreetingsStore } from './greetings-store';
import type { GreetingRecorderDeps } from './greeting-recorder';
import { GreetingRecorderView } from './GreetingRecorderView';
import { inboxBadge } from './inbox-badge';
import { createMailboxStore, newCount, type MailboxDeps, type MailboxStore } from './mailbox-store';
import { callerName, messageMeta, type NamedNumbers } from './messages';
import { GREETING_TEXTS as G, MAILBOX_TEXTS as T, SLOT_TITLES, TYPED_SLOTS } from './view-texts';
import './voicemail.css';

export interface MailboxViewProps extends Partial<ModuleViewProps> {
  /** Replace the service and the address book (tests). */
  api?: Partial<MailboxDeps & Omit<GreetingsDeps, 'userName'>>;
  contacts?: readonly NamedNumbers[];
  recorderDeps?: Partial<GreetingRecorderDeps>;
}

export function MailboxView({ ctx, api, contacts, recorderDeps }: MailboxViewProps) {
  const userName = ctx ? ctx.me.user.name?.trim() || null : null;
  const [mailbox] = useState<MailboxStore>(() => createMailboxStore({ ...voicemailApi, onLoaded: (items) => inboxBadge.loaded(items), ...api }));
  const [greetings] = useState<GreetingsStore>(() => createGreetingsStore({ ...voicemailApi, ...api, userName }));
  useEffect(() => {
    void mailbox.load();
    void greetings.load();
  }, [mailbox, greetings]);
  const book = useStore(contactsStore);
  return (
    <section class="vm-view" aria-labelledby="vm-inbox-head">
      <Messages store={mailbox} contacts={contacts ?? book.contacts} />
      <Greetings store={greetings} userKnown={!!ctx} userName={userName} recorderDeps={recorderDeps} />
    </section>
  );
}

function Messages({ store, contacts }: { store: MailboxStore; contacts: readonly NamedNumbers[] }) {
  const s = useStore(store.state);
  const inbox = s.items.filter((m) => m.folder === 'INBOX');
  const heard = s.items.filter((m) => m.folder !== 'INBOX');
  const n = newCount(s);
  const card = (m: VoicemailMessage) => (
    <li key={`${m.folder}/${m.id}`} class="vm-card">
      <strong class="vm-caller">{callerName(m.callerid, contacts)}</strong>
      <span class="vm-meta">{messageMeta(m)}</span>
      <audio controls preload="none" src={voicemailApi.vmMessageStreamUrl(m.folder, m.id)} />
      <div class="vm-actions">
        {m.folder === 'INBOX' ? (
          <button type="button" disabled={s.busy} onClick={() => void store.markHeard(m)}>
            {T.markHeard}
          </button>
        ) : null}
        <button type="button" disabled={s.busy} onClick={() => void store.remove(m)}>
          {T.remove}
        </button>
      </div>
    </li>
  );
  return (
    <div class="vm-messages">
      <h2 id="vm-inbox-head">
        {T.inbox}
        {s.loading ? T.loading : n > 0 ? T.newCount(n) : ''}
      </h2>
      {s.loadError ? <p class="vm-error" role="alert">{T.loadError(s.loadError)}</p> : null}
      {s.actionError ? <p class="vm-error" role="alert">{s.actionError}</p> : null}
      {inbox.length === 0 ? !s.loading && <p class="vm-empty">{T.noNew}</p> : <ul class="vm-list" aria-label={T.inbox}>{inbox.map(card)}</ul>}
      <button type="button" class="vm-fold" aria-expanded={s.heardOpen} onClick={() => store.toggleHeard()}>
        {T.heardHead(s.heardOpen, heard.length)}
      </button>
      {s.heardOpen && heard.length > 0 ? <ul class="vm-list" aria-label={T.heardHead(true, heard.length)}>{heard.map(card)}</ul> : null}
    </div>
  );
}

interface GreetingsProps {
  store: GreetingsStore;
  userKnown: boolean;
  userName: string | null;
  recorderDeps?: Partial<GreetingRecorderDeps>;
}

function Greetings({ store, userKnown, userName, recorderDeps }: GreetingsProps) {
  const s = useStore(store.state);
  const blank = s.text.trim() === '';
  return (
    <div class="vm-greetings">
      <h2>{G.section}</h2>
      {s.error ? <p class="vm-error" role="alert">{s.error}</p> : null}
      {s.noMailbox ? (
        <p class="vm-note">{G.noMailbox}</p>
      ) : (
        <>
          <GreetingRecorderView onUploaded={() => void store.load()} deps={recorderDeps} />
          <div class="vm-typed">
            <label for="vm-typed-text">{G.typedLabel}</label>
            <textarea
              id="vm-typed-text"
              rows={4}
              value={s.text}
              placeholder={G.placeholder(userKnown ? userName || 'uns' : null)}
              onInput={(e) => store.setText(e.currentTarget.value)}
            />
            <div class="vm-row">
              <select aria-label={G.slotLabel} value={s.slot} onChange={(e) => store.setSlot(e.currentTarget.value)}>
                {TYPED_SLOTS.map((slot) => (
                  <option key={slot} value={slot}>
                    {SLOT_TITLES[slot]}
                  </option>
                ))}
              </select>
              <button type="button" title={G.suggestTitle} onClick={() => store.insertSuggestion()}>
                {G.suggest}
              </button>
              <button type="button" disabled={blank || s.busy} onClick={() => void store.save(false)}>
                {G.save}
              </button>
              <button type="button" disabled={blank || s.busy} onClick={() => void store.save(true)}>
                {G.activate}
              </button>
            </div>
            {s.notice ? <p class="vm-notice" role="status">{s.notice}</p> : null}
          </div>
          <h3>
            {G.list}
            {s.loading ? G.listLoading : ''}
          </h3>
          {s.greetings.length === 0 ? (
            !s.loading && <p class="vm-empty">{G.none}</p>
          ) : (
            <ul class="vm-list" aria-label={G.list}>
              {s.greetings.map((g) => (
                <GreetingCard key={g.id} greeting={g} busy={s.busy} onActivate={() => void store.activate(g.id)} />
              ))}
            </ul>
          )}
        </>
      )}
    </div>
  );
}

function GreetingCard({ greeting: g, busy, onActivate }: { greeting: GreetingRecord; busy: boolean; onActivate(): void }) {
  const [playing, setPlaying] = useState(false);
  return (
    <li class="vm-card">
      <strong class="vm-caller">{g.title || SLOT_TITLES[g.slot ?? ''] || ''}</strong>
      {g.is_active ? <span class="vm-tag">{G.active}</span> : null}
      <span class="vm-meta">
        {g.slot ?? ''}
        {g.pushed_at ? G.delivered : G.waiting}
      </span>
      {g.text ? <p class="vm-text">{g.text}</p> : null}
      <div class="vm-actions">
        <button type="button" onClick={() => setPlaying(true)}>
          {G.listen}
        </button>
        {g.is_active ? null : (
          <button type="button" disabled={busy} onClick={onActivate}>
            {G.activate}
          </button>
        )}
      </div>
      {/* Only once asked for: a list of greetings should not fetch every file. A failed playback is left unsaid. */}
      {playing ? <audio controls autoPlay src={voicemailApi.vmAudioUrl(g.id)} onError={() => undefined} /> : null}
    </li>
  );
}
