// One trust: its tab cards, the overview, the eight entity tabs, the trust document and the tax
// identifier. Draws its own page frame.
import { useCallback, useEffect, useMemo, useState } from "react";
import { useNavigate, useParams } from "react-router";
import type { TrustEntities } from "../../bridge";
import { getAmendmentCount } from "../../bridge/amendments";
import { getTrustAssetBeneficiaries, getTrustTaxId } from "../../bridge/trusts";
import { useAppStore } from "../../stores/appStore";
import PageLayout from "../../components/layout/PageLayout";
import { CategoryCard } from "../../components/CategoryCard";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import type { EntityKind, EntityLists, EntityTabKey, KindContext } from "./entityKind";
import EntityTab from "./EntityTab";
import { beneficiaryKind, grantorKind, representativeKind, trusteeKind, trustProtectorKind } from "./peopleKinds";
import { assetKind } from "./assetKind";
import { documentKind } from "./documentKind";
import { meetingKind } from "./meetingKind";
import TaxIdTab, { TAX_ID_START, type TaxIdState } from "./TaxIdTab";
import Overview from "./Overview";
import TrustDocumentView from "./TrustDocumentView";
import { text } from "./entityValues";
import type { PendingConfirm } from "./pageState";

type TabKey = "overview" | EntityTabKey | "terms" | "tax_id";

const KINDS: Record<EntityTabKey, EntityKind<unknown>> = {
  beneficiaries: beneficiaryKind,
  trustees: trusteeKind,
  grantors: grantorKind,
  representatives: representativeKind,
  trust_protectors: trustProtectorKind,
  assets: assetKind,
  documents: documentKind,
  meeting_minutes: meetingKind,
};

const ENTITY_CARDS: { tab: EntityTabKey; title: string; icon: string }[] = [
  { tab: "beneficiaries", title: "Beneficiaries", icon: "\u{1F465}" },
  { tab: "trustees", title: "Trustees", icon: "\u{1F6E1}\u{FE0F}" },
  { tab: "grantors", title: "Grantors", icon: "\u{1F4DD}" },
  { tab: "representatives", title: "Representatives", icon: "\u{1F454}" },
  { tab: "trust_protectors", title: "Trust Protectors", icon: "\u{1F512}" },
  { tab: "assets", title: "Assets", icon: "\u{1F4B0}" },
  { tab: "documents", title: "Documents", icon: "\u{1F4C4}" },
  { tab: "meeting_minutes", title: "Meetings", icon: "\u{1F4C5}" },
];

// The reply's check lets a list be left out; it reads as empty.
function entityLists(entities: TrustEntities | null): EntityLists | null {
  if (!entities) return null;
  return {
    beneficiaries: entities.beneficiaries ?? [],
    trustees: entities.trustees ?? [],
    grantors: entities.grantors ?? [],
    representatives: entities.representatives ?? [],
    trust_protectors: entities.trust_protectors ?? [],
    assets: entities.assets ?? [],
    documents: entities.documents ?? [],
    meeting_minutes: entities.meeting_minutes ?? [],
  };
}

// The names of the beneficiaries each asset goes to, the links of all the trust's assets read at
// once. When they cannot be read, each asset shows its stored allocation text instead.
async function loadAllocationNames(trustId: string, lists: EntityLists): Promise<Map<string, string>> {
  const names = new Map<string, string>();
  let links: Map<string, string[]>;
  try {
    links = new Map(Object.entries(await getTrustAssetBeneficiaries({ trustId })));
  } catch {
    return names;
  }
  const beneficiaryNames = new Map<string, string>();
  for (const b of lists.beneficiaries) if (!beneficiaryNames.has(b.id)) beneficiaryNames.set(b.id, text(b, "name"));
  for (const asset of lists.assets) {
    const ids = links.get(asset.id) ?? [];
    if (ids.length === 0) continue;
    names.set(asset.id, ids.map((id) => beneficiaryNames.get(id) ?? id).join(", "));
  }
  return names;
}

// Another trust's address starts the page afresh: its tab, error, tax ID and form state belong
// to the trust they were made for.
export default function TrustPage() {
  const { id } = useParams();
  return <TrustPageOf key={id} id={id} />;
}

function TrustPageOf({ id }: { id: string | undefined }) {
  const navigate = useNavigate();
  const { currentTrust, currentEntities } = useAppStore();
  const [activeTab, setActiveTab] = useState<TabKey>("overview");
  // Counts tab selections, so choosing even the open tab again starts its form afresh.
  const [tabVisit, setTabVisit] = useState(0);
  // The failure of a form's last save, kept with the tab whose form it is: it shows only beside
  // that form, and that form's next successful save clears it.
  const [formError, setFormError] = useState<{ tab: TabKey; text: string } | null>(null);
  const [amendmentCount, setAmendmentCount] = useState(0);
  const [taxId, setTaxId] = useState<string | null>(null);
  const [taxIdState, setTaxIdState] = useState<TaxIdState>(TAX_ID_START);
  const [pendingConfirm, setPendingConfirm] = useState<PendingConfirm | null>(null);
  const [revealed, setRevealed] = useState<ReadonlySet<string>>(new Set());
  const [allocationNames, setAllocationNames] = useState<ReadonlyMap<string, string>>(new Map());

  useEffect(() => {
    if (!id) return;
    const store = useAppStore.getState();
    void store.fetchTrust(id);
    void store.fetchEntities(id);
    getTrustTaxId({ trustId: id })
      .then((value) => setTaxId(typeof value === "string" ? value : null))
      .catch((e) => console.error("Failed to fetch tax ID:", e));
    getAmendmentCount({ trustId: id })
      .then((count) => {
        if (typeof count === "number") setAmendmentCount(count);
      })
      .catch(() => {});
  }, [id]);

  const lists = useMemo(() => entityLists(currentEntities), [currentEntities]);

  useEffect(() => {
    if (!id || !lists || lists.assets.length === 0) return;
    let current = true;
    void loadAllocationNames(id, lists).then((names) => {
      if (current) setAllocationNames(names);
    });
    return () => {
      current = false;
    };
  }, [id, lists]);

  const toggleReveal = useCallback((key: string) => {
    setRevealed((shown) => {
      const next = new Set(shown);
      if (!next.delete(key)) next.add(key);
      return next;
    });
  }, []);

  if (!currentTrust) {
    return (
      <PageLayout title="Loading...">
        <p data-screen="trust" className="text-gray-500 dark:text-gray-400">
          Loading trust...
        </p>
      </PageLayout>
    );
  }

  const trustId = id ?? "";
  const count = (tab: EntityTabKey) => (lists ? lists[tab].length : 0);
  const selectTab = (tab: TabKey) => {
    setActiveTab(tab);
    setTabVisit((n) => n + 1);
  };
  const pageError = formError !== null && formError.tab === activeTab ? formError.text : null;
  const formTab = activeTab;
  const setPageError = (text: string | null) =>
    setFormError((shown) => (text !== null ? { tab: formTab, text } : shown?.tab === formTab ? null : shown));
  const ctx: KindContext | null = lists ? { trustId, lists, editTargetId: null, allocationNames, setPageError } : null;

  let content = null;
  if (activeTab === "overview") {
    content = (
      <Overview trust={currentTrust} lists={lists} pageError={pageError} viewTerms={() => selectTab("terms")} />
    );
  } else if (activeTab === "terms") {
    content = <TrustDocumentView trust={currentTrust} pageError={pageError} setPageError={setPageError} />;
  } else if (activeTab === "tax_id") {
    content = (
      <TaxIdTab
        trustId={trustId}
        effectiveDate={currentTrust.effective_date}
        value={taxId}
        setValue={setTaxId}
        state={taxIdState}
        update={(patch) => setTaxIdState((s) => ({ ...s, ...patch }))}
        pageError={pageError}
        setPageError={setPageError}
      />
    );
  } else if (ctx) {
    content = (
      <EntityTab
        key={`${activeTab}-${tabVisit}`}
        kind={KINDS[activeTab]}
        ctx={ctx}
        pageError={pageError}
        revealed={revealed}
        toggleReveal={toggleReveal}
        askConfirm={setPendingConfirm}
        clearConfirm={() => setPendingConfirm(null)}
      />
    );
  }

  return (
    <>
      {pendingConfirm && (
        <ConfirmDialog
          message={pendingConfirm.message}
          onConfirm={() => void pendingConfirm.onConfirm()}
          onCancel={() => setPendingConfirm(null)}
        />
      )}
      <PageLayout title={currentTrust.name}>
        <div data-screen="trust" className="flex items-start justify-between gap-4 mb-6">
          <div className="tab-bar flex-1 grid grid-cols-2 sm:grid-cols-3 md:grid-cols-4 lg:grid-cols-6 xl:grid-cols-8 gap-2">
            {ENTITY_CARDS.map(({ tab, title, icon }) => (
              <CategoryCard
                key={tab}
                title={title}
                icon={icon}
                count={count(tab)}
                isActive={activeTab === tab}
                onClick={() => selectTab(tab)}
              />
            ))}
            <CategoryCard
              title="Terms"
              icon={"\u{1F4C4}"}
              count={typeof currentTrust.terms === "string" && currentTrust.terms !== "" ? 1 : 0}
              isActive={activeTab === "terms"}
              onClick={() => selectTab("terms")}
            />
            <CategoryCard
              title="Amendments"
              icon={"\u{1F4CB}"}
              count={amendmentCount}
              isActive={false}
              onClick={() => navigate(`/trust/${trustId}/amendments`)}
            />
            <CategoryCard
              title="Tax ID"
              icon={"\u{1F522}"}
              count={taxId !== null ? 1 : 0}
              isActive={activeTab === "tax_id"}
              onClick={() => selectTab("tax_id")}
            />
          </div>
          <button
            type="button"
            onClick={() => navigate("/trusts")}
            className="px-4 py-2 bg-gray-200 text-gray-800 rounded-lg hover:bg-gray-300 dark:bg-gray-700 dark:text-gray-200 shrink-0"
          >
            Back
          </button>
        </div>
        <div className="tab-panel bg-white dark:bg-gray-800 rounded-lg shadow p-6">{content}</div>
      </PageLayout>
    </>
  );
}
