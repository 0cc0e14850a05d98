import { useState } from "react";
import { classNames } from "../../ui/classNames";
import { cloneUrl, GITHUB_HOST } from "../paths";
import { boxClass, KeyHints, StepAction, StepHeader } from "./StepParts";

export function RemoteStep({ provider, onBack, onContinue }: { provider: "git" | "github"; onBack: () => void; onContinue: (url: string) => void }) {
  const [text, setText] = useState("");
  const [tried, setTried] = useState(false);
  const url = cloneUrl(text);
  const github = provider === "github";
  const go = () => {
    setTried(true);
    if (url !== null) onContinue(url);
  };
  const wrong = tried && url === null;
  return (
    <>
      <StepHeader onBack={onBack} action={<StepAction label="Continue" keys={["Enter"]} disabled={url === null} onClick={go} />}>
        <input
          autoFocus
          aria-label={github ? "GitHub repository" : "Git URL"}
          placeholder={github ? "owner/repo" : `https://${GITHUB_HOST}/owner/repo.git`}
          spellCheck={false}
          autoComplete="off"
          className={boxClass}
          value={text}
          onChange={(e) => setText(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              go();
            } else if (e.key === "Backspace" && text === "") {
              e.preventDefault();
              onBack();
            }
          }}
        />
      </StepHeader>
      <div className="flex flex-col gap-1.5 px-4 py-3">
        <p className={classNames("text-sm", wrong ? "text-danger-text" : "text-muted")}>
          {wrong
            ? github
              ? "Type the repository as owner/repo."
              : "That does not look like a Git URL or owner/repo."
            : github
              ? "Type the repository as owner/repo. Private repositories use your Git credentials."
              : "Paste an HTTPS or SSH URL, or GitHub owner/repo. Next, pick where to clone it."}
        </p>
        {url !== null && <p className="truncate font-mono text-xs text-subtle">{url}</p>}
      </div>
      <KeyHints hints={[[["Enter"], "Continue"], [["Backspace"], "Back"], [["Esc"], "Close"]]} />
    </>
  );
}
