# The interface's pictures and fonts, in the order in which the kit's lookup asks the groups.
set(ui_assets ${CMAKE_CURRENT_SOURCE_DIR}/src/assets/ui)
set(font_assets ${CMAKE_CURRENT_SOURCE_DIR}/src/assets/fonts)

tamzo_asset_files(segmented_files ${ui_assets}/segmented)
tamzo_add_asset_group(tamzo_assets_segmented NAMESPACE SegmentedControlBinaryData EXACT_NAMES
                      FILES ${segmented_files})
tamzo_asset_files(distressed_files ${ui_assets}/distressed)
tamzo_add_asset_group(tamzo_assets_distressed NAMESPACE DistressedTextureBinaryData EXACT_NAMES
                      FILES ${distressed_files})
tamzo_asset_files(light_grey_files ${ui_assets}/lightgrey)
tamzo_add_asset_group(tamzo_assets_light_grey NAMESPACE LightGreyTextureBinaryData EXACT_NAMES
                      FILES ${light_grey_files})
tamzo_asset_files(waveform_files ${ui_assets}/waveform)
tamzo_add_asset_group(tamzo_assets_waveform NAMESPACE WaveformIconBinaryData EXACT_NAMES
                      FILES ${waveform_files})
tamzo_asset_files(playback_files ${ui_assets}/playback)
tamzo_add_asset_group(tamzo_assets_playback NAMESPACE PlaybackButtonBinaryData EXACT_NAMES
                      FILES ${playback_files}
                      HEADER_EXTRA "const int play_button_pngSize = playbutton_pngSize, stop_button_pngSize = stopbutton_pngSize")
tamzo_asset_files(chrome_files ${ui_assets}/chrome)
tamzo_add_asset_group(tamzo_assets_chrome NAMESPACE SectionChromeBinaryData EXACT_NAMES
                      FILES ${chrome_files})

# BinaryData also carries the factory preset documents.
tamzo_asset_files(binary_files ${ui_assets}/binary)
tamzo_asset_files(factory_document_files ${CMAKE_CURRENT_SOURCE_DIR}/src/assets/factory)
tamzo_add_asset_group(tamzo_assets_binary NAMESPACE BinaryData EXACT_NAMES
                      FILES ${binary_files} ${factory_document_files})

# The font group is juceaide's standard form, keyed by resource name; its order is fixed.
tamzo_add_asset_group(tamzo_assets_fonts NAMESPACE TamzoFontBinaryData FILES
    ${font_assets}/Montserrat-Regular.ttf
    ${font_assets}/Montserrat-Medium.ttf
    ${font_assets}/Montserrat-SemiBold.ttf
    ${font_assets}/Montserrat-Bold.ttf
    ${ui_assets}/select/select-background.png
    ${ui_assets}/select/select-switch.png
    ${ui_assets}/binary/icon-mutate.svg
    ${ui_assets}/binary/title-export.svg
    ${ui_assets}/binary/title-edit-steps.svg
    ${ui_assets}/binary/icon-patch.svg
    ${ui_assets}/binary/label-steps.svg
    ${ui_assets}/binary/label-step.svg
    ${ui_assets}/binary/label-straight.svg
    ${ui_assets}/binary/label-swing.svg
    ${ui_assets}/binary/label-x.svg
    ${ui_assets}/binary/label-slice-bold.svg
    ${ui_assets}/binary/label-glue-bold.svg
    ${ui_assets}/binary/title-texture.svg
    ${ui_assets}/binary/mutate.svg)

set(TAMZO_ASSET_GROUPS
    tamzo_assets_segmented tamzo_assets_distressed tamzo_assets_light_grey tamzo_assets_waveform
    tamzo_assets_playback tamzo_assets_chrome tamzo_assets_binary tamzo_assets_fonts)
