// "Download entire archive." of the feed action menu: the feed's episodes are offered
// in the episode selector and the ones chosen download in the background. While a
// whole-archive download runs, the command brings its screen back instead.
#pragma once

namespace quillet::ui {

class main_frame;

void download_entire_archive(main_frame& frame);

}  // namespace quillet::ui
