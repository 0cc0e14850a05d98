// The composer, its status line, the attachment strips and the pickers, for the views that mount them.

export { Composer, type ComposerProps } from "./Composer";
export { ComposerStatusLine, type ComposerStatusLineProps } from "./ComposerStatusLine";
export { AttachmentStrip, type StripFile } from "./AttachmentStrip";
export { ComposerAttachments } from "./ComposerAttachments";
export { Lightbox } from "./Lightbox";
export { AttachButton } from "./AttachButton";
export { PickerButton } from "./PickerButton";
export { ContributorBadge } from "./ContributorBadge";
export { ModelOptions } from "./ModelOptions";
export { ProviderPicker } from "./ProviderPicker";
export { ModelPicker } from "./ModelPicker";
export { EffortPicker, EffortPopover } from "./EffortPicker";
export { PermissionsPicker, MusePermissions, PermissionConfirmations } from "./PermissionsPicker";
export { ImagePicker } from "./ImagePicker";
export {
  filesToAttachments,
  rereadAttachments,
  fromWireAttachments,
  toWireAttachment,
  toAttachmentPreview,
  formatBytes,
  type Attachment,
} from "./attachments";
export { draftKey, useDraft } from "./drafts";
export { effortLevels, musePermissionModes, modelFacts, modelLabel } from "./models";
