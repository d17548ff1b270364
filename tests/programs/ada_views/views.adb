procedure Views is
   type Color is (Red, Green, Blue);
   type Shades is array (Color) of Integer;
   type Cell is record
      Value : Integer;
      Next : access Cell;
   end record;
   type Cell_Access is access all Cell;
   type Count_Access is access all Integer;
   H : Shades := (Red => 1, Green => 2, Blue => 3);
   Last : aliased Cell := (Value => 9, Next => null);
   First : Cell_Access := Last'Access;
   Nothing : Cell_Access := null;
   Missing : Count_Access := null;
   Word : String (1 .. 5) := "hello";
   pragma Volatile (H);
   pragma Volatile (First);
   pragma Volatile (Nothing);
   pragma Volatile (Missing);
   pragma Volatile (Word);
begin
   H (Green) := 5;
   Word (1) := 'j';
   Nothing := First;
end Views;
