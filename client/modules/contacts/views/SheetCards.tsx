// The data sheet's cards in view mode: master data, communication, addresses,
// notes, references to outside systems, the job system's dossier and calls.
import type { ComponentChildren } from 'preact';
import type { InteractionRecord } from '../../history';
import type { ContactDossier, ContactRecord } from '../api';
import { ADDRESS_LABELS, CATEGORIES, EMAIL_LABELS, LINK_SYSTEMS, PHONE_LABELS, labelText } from '../labels';
import {
  CALL_KIND_TEXT,
  callDuration,
  callKind,
  callTime,
  documentKind,
  dossierView,
  germanDate,
  isWebAddress,
  jobTitle,
  offersAiNote,
  websiteHref,
} from './contact-format';
import { phoneValue } from './contact-form';
import { SHEET_TEXTS as T } from './texts';

export interface CardActions {
  dialNumber(number: string): void;
  openExternal(url: string): void;
}

function Card({ title, count, children }: { title: string; count?: number; children: ComponentChildren }) {
  return (
    <section class="sheet-card" aria-label={title}>
      <h3>
        {title}
        {count !== undefined ? <span class="sheet-count">{count}</span> : null}
      </h3>
      {children}
    </section>
  );
}

function Row({ label, children }: { label: string; children: ComponentChildren }) {
  return (
    <div class="sheet-row">
      <span class="sheet-row-label">{label}</span>
      <span class="sheet-row-value">{children}</span>
    </div>
  );
}

export function MasterDataCard({ record }: { record: ContactRecord }) {
  const organisation = record.contact_type === 'organization';
  const personName = [record.first_name?.trim(), record.last_name?.trim()].filter(Boolean).join(' ');
  const category = record.relationship_type && record.relationship_type !== 'unknown' ? labelText(CATEGORIES, record.relationship_type) : '';
  const website = record.website?.trim() ?? '';
  const birthday = record.birthday ? germanDate(record.birthday.slice(0, 10)) : '';
  const rows: [string, ComponentChildren][] = [];
  if (personName) rows.push([T.name, personName]);
  if (record.organization_name?.trim()) rows.push([T.company, record.organization_name]);
  if (record.job_title?.trim()) rows.push([T.position, record.job_title]);
  if (category) rows.push([T.category, category]);
  if (website)
    rows.push([
      T.website,
      <a href={websiteHref(website)} target="_blank" rel="noopener noreferrer">
        {website}
      </a>,
    ]);
  if (birthday) rows.push([T.birthday, birthday]);
  return (
    <Card title={organisation ? T.firm : T.person}>
      {rows.length === 0 ? (
        <p class="sheet-empty">{T.noMasterData}</p>
      ) : (
        rows.map(([label, value]) => (
          <Row key={label} label={label}>
            {value}
          </Row>
        ))
      )}
    </Card>
  );
}

export function CommunicationCard({ record, actions }: { record: ContactRecord; actions: CardActions }) {
  const phones = (record.phones ?? []).filter((p) => p.number_formatted || p.number_e164 || p.number_raw);
  const emails = (record.emails ?? []).filter((e) => e.email);
  return (
    <Card title={T.communication}>
      {phones.length === 0 && emails.length === 0 ? <p class="sheet-empty">{T.noCommunication}</p> : null}
      {phones.map((p, i) => (
        <Row key={`p${i}`} label={labelText(PHONE_LABELS, p.label || 'other')}>
          <a
            href={`tel:${phoneValue(p)}`}
            onClick={(e) => {
              e.preventDefault();
              actions.dialNumber(phoneValue(p));
            }}
          >
            {p.number_formatted || p.number_e164 || p.number_raw}
          </a>
        </Row>
      ))}
      {emails.map((e, i) => (
        <Row key={`e${i}`} label={labelText(EMAIL_LABELS, e.label || 'other')}>
          <a href={`mailto:${e.email}`}>{e.email}</a>
        </Row>
      ))}
    </Card>
  );
}

export function AddressesCard({ record }: { record: ContactRecord }) {
  const lines = (record.addresses ?? [])
    .map((a) => ({
      label: labelText(ADDRESS_LABELS, a.label || 'other'),
      text: [a.street?.trim(), [a.zip?.trim(), a.city?.trim()].filter(Boolean).join(' '), a.country?.trim()].filter(Boolean).join(', '),
    }))
    .filter((a) => a.text);
  if (lines.length === 0) return null;
  return (
    <Card title={T.addresses}>
      {lines.map((a, i) => (
        <Row key={i} label={a.label}>
          {a.text}
        </Row>
      ))}
    </Card>
  );
}

export function NotesCard({ record }: { record: ContactRecord }) {
  if (!record.notes?.trim()) return null;
  return (
    <Card title={T.notes}>
      <p class="sheet-notes">{record.notes}</p>
    </Card>
  );
}

export function LinksCard({ record, actions }: { record: ContactRecord; actions: CardActions }) {
  const links = record.links ?? [];
  if (links.length === 0) return null;
  return (
    <Card title={T.links}>
      <div class="sheet-links">
        {links.map((l, i) => {
          const system = labelText(LINK_SYSTEMS, l.system);
          return isWebAddress(l.external_url) ? (
            <button key={i} type="button" class="sheet-link" onClick={() => actions.openExternal(l.external_url!.trim())}>
              {T.linkOpen(system)}
            </button>
          ) : (
            <span key={i} class="sheet-badge" title={T.linkWithoutUrl}>
              {`${system} · ${l.external_id ?? ''}`}
            </span>
          );
        })}
      </div>
    </Card>
  );
}

function WebLink({ url, children }: { url: string | null | undefined; children: ComponentChildren }) {
  return isWebAddress(url) ? (
    <a href={url!.trim()} target="_blank" rel="noopener noreferrer">
      {children}
    </a>
  ) : (
    <span>{children}</span>
  );
}

export function DossierCards({ dossier, busy, onRetry }: { dossier: ContactDossier | null; busy: boolean; onRetry(): void }) {
  const v = dossierView(dossier);
  if (v.kind === 'none') return null;
  if (v.kind === 'unavailable') {
    const body = (
      <p class="sheet-empty">
        {v.text}
        {v.retry ? (
          <>
            {' '}
            <button type="button" class="sheet-link" disabled={busy} onClick={onRetry}>
              {T.retry}
            </button>
          </>
        ) : null}
      </p>
    );
    return (
      <>
        <Card title={T.jobs}>{body}</Card>
        <Card title={T.documents}>{body}</Card>
      </>
    );
  }
  return (
    <>
      <Card title={T.jobs} count={v.total}>
        {v.openTasks > 0 ? <p class="sheet-hint">{T.openTasks(v.openTasks)}</p> : null}
        {v.jobs.length === 0 ? <p class="sheet-empty">{T.noJobs}</p> : null}
        {v.jobs.map((j, i) => (
          <div key={j.id ?? i} class="sheet-row">
            <span class="sheet-row-value">
              <WebLink url={j.url}>{jobTitle(j)}</WebLink>
              {j.datum ? ` · ${j.datum}` : ''}
            </span>
            {j.status ? <span class="sheet-badge">{j.status}</span> : null}
          </div>
        ))}
      </Card>
      <Card title={T.documents}>
        {v.documents.length === 0 ? <p class="sheet-empty">{T.noDocuments}</p> : null}
        {v.documents.map((d, i) => (
          <div key={d.id ?? i} class="sheet-row">
            <span class="sheet-row-label">{documentKind(d)}</span>
            <span class="sheet-row-value">
              <WebLink url={d.url}>{d.titel || ''}</WebLink>
              {d.datum ? ` · ${d.datum}` : ''}
            </span>
          </div>
        ))}
      </Card>
    </>
  );
}

export function CallsCard({ calls, noting, onNote }: { calls: InteractionRecord[]; noting: readonly number[]; onNote(id: number): void }) {
  return (
    <Card title={T.calls} count={calls.length}>
      {calls.length === 0 ? <p class="sheet-empty">{T.noCalls}</p> : null}
      {calls.map((c) => {
        const kind = callKind(c);
        return (
          <div key={c.id} class={`sheet-call sheet-call-${kind}`}>
            <div>
              <strong>{CALL_KIND_TEXT[kind]}</strong>
              {c.line_name ? T.via(c.line_name) : ''}
              {` · ${callDuration(c)}`}
              {kind !== 'out' && c.answered_by_name ? T.answeredBy(c.answered_by_name) : ''}
              <span class="sheet-call-time">{callTime(c.started_at)}</span>
            </div>
            {c.summary ? <p class="sheet-call-summary">{`„${c.summary}“`}</p> : null}
            {offersAiNote(c) ? (
              <button type="button" class="sheet-link" title={T.aiNoteTitle} disabled={noting.includes(c.id)} onClick={() => onNote(c.id)}>
                {noting.includes(c.id) ? T.busy : T.aiNote}
              </button>
            ) : null}
          </div>
        );
      })}
    </Card>
  );
}
