// Fault reports, wishes and questions from inside the client.
import { apiRequest, jsonBody } from '../../core/api';

export interface FeedbackReport {
  typ: 'bug' | 'feature' | 'frage';
  titel: string;
  beschreibung: string;
  /** JPEG data address, or null. */
  screenshot: string | null;
  context: { surface: 'tavrin'; version: string; view: string; nav: string; url: string; viewport: string };
}

export const feedbackApi = {
  feedback: (report: FeedbackReport) => apiRequest<{ ticket_nr?: string | number }>('/api/feedback', jsonBody('POST', report)),
};
