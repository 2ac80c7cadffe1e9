// The meetings tab: minutes of trustee meetings, known in the form by their date.
import { meetingMinuteSchema } from "../../lib/validation";
import { defineKind, type FieldsProps } from "./entityKind";
import {
  fieldNumber,
  meetingDayToTimestamp,
  meetingTimestampToDay,
  text,
  textOrAbsent,
  textOrNull,
  zeroAsNull,
} from "./entityValues";
import { isUnfinishedDay } from "../../components/DateField";
import { InputField, TextAreaField } from "../../components/formParts";
import { isoParts } from "../../lib/dayText";
import { calendarDayText } from "../../lib/trustDisplay";

type MeetingValues = {
  meeting_name: string;
  meeting_date: string;
  meeting_time: string;
  meeting_type: string;
  location: string;
  attendees: string;
  agenda: string;
  discussion: string;
  decisions: string;
  action_items: string;
  notes: string;
  conducted_by: string;
  next_meeting_date: string;
  votes_for: string;
  votes_against: string;
  votes_abstain: string;
};

type TextKey = Exclude<keyof MeetingValues, "votes_for" | "votes_against" | "votes_abstain">;

const TEXT_KEYS: TextKey[] = [
  "meeting_time",
  "meeting_type",
  "location",
  "attendees",
  "agenda",
  "discussion",
  "decisions",
  "action_items",
  "next_meeting_date",
  "conducted_by",
  "notes",
];
const VOTE_KEYS = ["votes_for", "votes_against", "votes_abstain"] as const;

function meetingData(v: MeetingValues): Record<string, unknown> {
  const data: Record<string, unknown> = {
    name: v.meeting_name,
    meeting_date: meetingDayToTimestamp(v.meeting_date),
  };
  for (const key of TEXT_KEYS) data[key] = textOrNull(v[key]);
  for (const key of VOTE_KEYS) data[key] = zeroAsNull(fieldNumber(v[key]));
  return data;
}

// A meeting is known by its date: Save waits for a whole one, and for the next meeting's date to
// be whole or empty.
function meetingWaitsFor(v: MeetingValues): string | null {
  if (isoParts(v.meeting_date) === null)
    return v.meeting_date.trim() === ""
      ? "Save waits for the Meeting Date."
      : "Save waits for the Meeting Date as a whole date.";
  if (isUnfinishedDay(v.next_meeting_date))
    return "Save waits for the Next Meeting as a whole date, or an empty field.";
  return null;
}

function vote(value: unknown): number {
  return typeof value === "number" ? value : 0;
}

function MeetingFields({ values, change, messages }: FieldsProps<MeetingValues>) {
  const set = (key: keyof MeetingValues) => (value: string) => change({ [key]: value }, [key]);
  const input = (label: string, key: keyof MeetingValues, type = "text", placeholder?: string) => (
    <InputField
      label={label}
      name={key}
      type={type}
      min={type === "number" ? 0 : undefined}
      value={values[key]}
      onValue={set(key)}
      message={messages[key]}
      placeholder={placeholder}
    />
  );
  const area = (label: string, key: keyof MeetingValues, placeholder?: string) => (
    <TextAreaField
      label={label}
      name={key}
      rows={3}
      value={values[key]}
      onValue={set(key)}
      message={messages[key]}
      placeholder={placeholder}
    />
  );
  return (
    <div className="bg-gray-100 dark:bg-gray-800 rounded-lg p-4 space-y-4">
      {input("Meeting Name", "meeting_name", "text", "e.g., Q1 2026 Review, Annual Trust Meeting")}
      <div className="grid grid-cols-1 md:grid-cols-2 gap-4">
        {input("Meeting Date", "meeting_date", "date")}
        {input("Meeting Time", "meeting_time", "time")}
      </div>
      <div className="grid grid-cols-1 md:grid-cols-2 gap-4">
        {input("Meeting Type", "meeting_type", "text", "Regular, Special, etc.")}
        {input("Location", "location", "text")}
      </div>
      {input("Attendees (comma-separated)", "attendees", "text", "John Doe, Jane Smith")}
      {area("Agenda", "agenda")}
      {area("Discussion", "discussion", "Key discussion points...")}
      {area("Decisions", "decisions", "Decisions made during the meeting...")}
      {area("Action Items", "action_items", "Action items and responsible parties...")}
      {area("Notes", "notes", "Additional notes...")}
      <div className="grid grid-cols-1 md:grid-cols-3 gap-4">
        {input("Conducted By", "conducted_by", "text", "Chairperson, Secretary...")}
        {input("Next Meeting", "next_meeting_date", "date")}
      </div>
      <div className="grid grid-cols-1 md:grid-cols-3 gap-4">
        {input("Votes For", "votes_for", "number")}
        {input("Votes Against", "votes_against", "number")}
        {input("Abstain", "votes_abstain", "number")}
      </div>
    </div>
  );
}

export const meetingKind = defineKind<MeetingValues>({
  tab: "meeting_minutes",
  addWord: "Meeting",
  schema: meetingMinuteSchema,
  checkOnUpdate: true,
  contactBlock: false,
  defaults: () => ({
    meeting_name: "",
    meeting_date: "",
    meeting_time: "",
    meeting_type: "",
    location: "",
    attendees: "",
    agenda: "",
    discussion: "",
    decisions: "",
    action_items: "",
    notes: "",
    conducted_by: "",
    next_meeting_date: "",
    votes_for: "0",
    votes_against: "0",
    votes_abstain: "0",
  }),
  keyFieldFilled: (v) => meetingWaitsFor(v) === null,
  waitsFor: (v) => meetingWaitsFor(v),
  validationObject: (v) => {
    const checked: Record<string, unknown> = {
      meeting_date: v.meeting_date,
      meeting_name: textOrAbsent(v.meeting_name),
    };
    for (const key of TEXT_KEYS) checked[key] = textOrAbsent(v[key]);
    for (const key of VOTE_KEYS) checked[key] = zeroAsNull(fieldNumber(v[key]));
    return checked;
  },
  createName: (v) => v.meeting_name,
  addData: meetingData,
  // An empty name keeps the stored one on the back end.
  updateData: meetingData,
  load: (record) => ({
    meeting_name: text(record, "name"),
    meeting_date: meetingTimestampToDay(text(record, "meeting_date")),
    meeting_time: text(record, "meeting_time"),
    meeting_type: text(record, "meeting_type"),
    location: text(record, "location"),
    attendees: text(record, "attendees"),
    agenda: text(record, "agenda"),
    discussion: text(record, "discussion"),
    decisions: text(record, "decisions"),
    action_items: text(record, "action_items"),
    notes: text(record, "notes"),
    conducted_by: text(record, "conducted_by"),
    next_meeting_date: text(record, "next_meeting_date"),
    votes_for: String(vote(record.votes_for)),
    votes_against: String(vote(record.votes_against)),
    votes_abstain: String(vote(record.votes_abstain)),
  }),
  cardTitle: (record) => text(record, "name") || "Unnamed Meeting",
  linesBeforeContact: (record) => {
    const day = text(record, "meeting_date");
    const time = text(record, "meeting_time");
    const small = (label: string, key: string) => {
      const value = text(record, key);
      return value === "" ? null : (
        <p className="text-sm text-gray-500 dark:text-gray-400">
          {label}
          {value}
        </p>
      );
    };
    const votesFor = record.votes_for;
    return (
      <>
        {day !== "" && (
          <p className="text-gray-600 dark:text-gray-300">
            {calendarDayText(day)}
            {time !== "" && ` at ${time}`}
          </p>
        )}
        {small("Type: ", "meeting_type")}
        {small("Location: ", "location")}
        {small("Attendees: ", "attendees")}
        {small("Conducted by: ", "conducted_by")}
        {votesFor !== undefined && votesFor !== null && (
          <p className="text-sm text-gray-600 dark:text-gray-300">
            Votes: {String(votesFor)} for / {vote(record.votes_against)} against / {vote(record.votes_abstain)} abstain
          </p>
        )}
      </>
    );
  },
  Fields: (props) => <MeetingFields {...props} />,
});
