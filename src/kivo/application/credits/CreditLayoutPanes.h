#pragma once
// The credit rolls' panes in the credit window's own layout: each roll clones the form's group
// pane under the form's parent, and every line column a template pane of its kind under that.
#include <memory>

namespace Kivo::Application::TextSeq {

class CreditPaneFactory;
class TextSeqCredit;

std::unique_ptr<CreditPaneFactory> MakeLayoutCreditPanes(TextSeqCredit& window);

} // namespace Kivo::Application::TextSeq
