// The company's contacts, caller resolution and the caller dossier.
import { apiRequest, formBody, jsonBody, query, seg } from '../../core/api';

export interface ContactPhone {
  label?: string;
  number_raw?: string;
  number_e164?: string;
  number_formatted?: string;
  is_primary?: boolean;
}

export interface ContactEmail {
  label?: string;
  email: string;
  is_primary?: boolean;
}

export interface ContactAddress {
  label?: string;
  street?: string;
  zip?: string;
  city?: string;
  country?: string;
}

export interface ContactLink {
  system: string;
  external_id?: string;
  external_url?: string;
}

export interface ContactRecord {
  id: number;
  rev?: number;
  contact_type?: 'person' | 'organization';
  display_name?: string;
  first_name?: string;
  last_name?: string;
  organization_name?: string;
  job_title?: string;
  relationship_type?: string;
  website?: string;
  birthday?: string;
  notes?: string;
  phones?: ContactPhone[];
  emails?: ContactEmail[];
  addresses?: ContactAddress[];
  photo_url?: string;
  links?: ContactLink[];
}

export type ContactFields = Partial<Omit<ContactRecord, 'id' | 'rev'>>;

export interface ResolveAnswer {
  found?: boolean;
  contact?: Pick<ContactRecord, 'id' | 'display_name' | 'organization_name'> | null;
}

export interface CreateContactAnswer {
  id: number;
  /** False: merged into an existing contact. */
  created?: boolean;
  linked_interactions?: number;
}

export interface ContactLookup {
  found?: boolean;
  confidence?: number;
  summary?: string;
  sources?: string[];
  first_name?: string;
  last_name?: string;
  organization_name?: string;
  job_title?: string;
  website?: string;
  phone_kind?: string;
  email?: string;
  street?: string;
  zip?: string;
  city?: string;
}

/** One earlier call of the caller, as the dossier lists it. */
export interface CallerCall {
  id?: number | string;
  started_at?: string;
  direction?: 'in' | string;
  missed?: boolean;
  duration_sec?: number | null;
  line_name?: string | null;
  answered_by?: { name?: string | null; ext?: string | null } | null;
  has_recording?: boolean;
  summary?: string | null;
  outcome?: string | null;
  note?: string | null;
  category?: string | null;
  callback_required?: boolean;
  open_items?: { title?: string; owner?: 'kunde' | string; due?: string | null }[];
}

export interface BrennaMatch {
  primary?: { firma?: string; fullname?: string; kategorie?: string } | null;
  context?: {
    auftraege_gesamt?: number;
    auftraege?: { id?: number | string; auftrag_nr?: string; titel?: string; typ?: string; status?: string }[];
    projekte?: { id?: number | string; name?: string; status?: string }[];
    objekte?: { id?: number | string; bezeichnung?: string; strasse?: string; hausnr?: string; plz?: string; ort?: string }[];
    offene_aufgaben?: unknown[];
    auftraggeber?: { anzeige_name?: string }[];
  } | null;
  immo?: {
    liegenschaft?: string | null;
    einheit_nr?: string | null;
    hauptmieter?: boolean;
    vertrag_nr?: string | null;
    offene_vorgaenge?: { nr?: string | number; titel?: string; mieter_status?: string }[];
  } | null;
}

/** The service's combined view of a caller, as far as the client reads it. */
export interface CallerContext {
  hub?: { id: number; display_name?: string; organization_name?: string; notes?: string; roles?: { role: string }[] }[];
  brenna?: { available?: boolean; match?: BrennaMatch | null };
  erp?: {
    available?: boolean;
    customers?: { id?: number | string; company?: string; firstName?: string; lastName?: string; number?: string; city?: string; email?: string }[];
  };
  history?: {
    stats?: { total?: number; missed?: number; open_items?: number; first_at?: string | null };
    calls?: CallerCall[];
  };
}

export interface ContactDossier {
  sources?: { brenna?: Record<string, unknown> };
  [key: string]: unknown;
}

export const contactsApi = {
  contacts: () => apiRequest<{ contacts?: ContactRecord[] }>('/api/contacts'),
  contactSearch: (q: string, limit = 8) => apiRequest<{ contacts?: ContactRecord[] }>(`/api/contacts${query({ q, limit })}`),
  contact: (id: number | string) => apiRequest<{ contact?: ContactRecord }>(`/api/contacts/${seg(id)}`),
  createContact: (body: ContactFields) => apiRequest<CreateContactAnswer>('/api/contacts', jsonBody('POST', body)),
  /** With a revision the service refuses a change made on an outdated copy (409, "rev_conflict"). */
  patchContact: (id: number | string, fields: ContactFields, version?: number | string | null) =>
    apiRequest<{ contact?: ContactRecord; rev?: number }>(
      `/api/contacts/${seg(id)}`,
      jsonBody('PATCH', fields, version === undefined || version === null ? {} : { 'If-Match': String(version) }),
    ),
  contactPhotoUpload: (id: number | string, file: File | Blob) =>
    apiRequest(`/api/contacts/${seg(id)}/photo`, formBody('POST', { photo: { blob: file, name: file instanceof File ? file.name : 'photo' } })),
  contactPhotoDelete: (id: number | string) => apiRequest(`/api/contacts/${seg(id)}/photo`, { method: 'DELETE' }),
  contactAkte: (id: number | string, { refresh = false, mitWert = false }: { refresh?: boolean; mitWert?: boolean } = {}) =>
    apiRequest<ContactDossier>(`/api/contacts/${seg(id)}/akte${query({ refresh: refresh ? 1 : undefined, mit_wert: mitWert ? 1 : undefined })}`),
  resolve: (phone: string) => apiRequest<ResolveAnswer>(`/api/contacts/resolve${query({ phone })}`),
  callContext: (phone: string, historyLimit = 10) =>
    apiRequest<CallerContext>(`/api/resolve/by-phone${query({ phone, history_limit: historyLimit })}`),
  lookupContact: (phone: string, name: string) => apiRequest<ContactLookup>('/api/contacts/lookup', jsonBody('POST', { phone, name })),
  addresses: () => apiRequest<{ addresses?: unknown[] }>('/api/addresses'),
};
